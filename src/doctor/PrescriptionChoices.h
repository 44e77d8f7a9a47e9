#pragma once
// The pick lists of the prescription grid, without widgets: the usages
// (MZ_YYFS) and frequencies (MZ_ZXPL) as code, pinyin and name, and for
// herbs the usage notes (MZ_YFBZ) and the ways of taking (MZ_ZCYYYFS); and
// which usage or frequency a text typed into its cell stands for.

#include <QList>
#include <QString>
#include <QStringList>

namespace zorvel {

class Connection;

class PrescriptionChoices {
public:
    // Reads the usages and frequencies by RID, and when herbal the notes and
    // ways by XH, each list in turn. Throws DbError; the lists not reached
    // keep what they held.
    void load(Connection& c, bool herbal);

    // The names of the usages or of the frequencies, each once, in order.
    QStringList names(bool frequency) const;
    // The herbal usage notes (each once) and ways of taking, in order.
    const QStringList& notes() const { return notes_; }
    const QStringList& ways() const { return ways_; }

    // Enter on a usage or frequency cell: the first row whose name is the
    // typed text, or (text typed) whose code contains it or whose pinyin or
    // name starts with it, letter case ignored; the list then stands on that
    // row. Nothing matching: the name of the row the list stands on (the
    // first at first), empty when there is none.
    QString match(const QString& typed, bool frequency);

private:
    QList<QStringList> usages_;      // DM, PYM, YYFS
    QList<QStringList> frequencies_; // DM, PYM, ZXPL
    QStringList notes_;
    QStringList ways_;
    int current_[2] = {0, 0}; // the usage and frequency rows last taken
};

} // namespace zorvel
