#pragma once
// src/pinyin owns the lookup codes: pinyin initials of Chinese names.
//
// Pinyin initials proposed for the lookup codes (PYM) of names: drugs, herbs,
// charge items, departments, addresses, diagnoses.

#include <QString>

namespace zorvel {

class RowBuffer;

namespace pinyin {

// The upper-case initials of a name: a Chinese character gives the first
// letter of its reading, Latin letters are upper-cased, digits kept, and
// everything else (punctuation, blanks, symbols) left out. A character of
// the reading table (Readings.inc) is read as in the longest of its words
// around it (重庆 CQ, 生长激素 SZJS, 白术 BZ), else as it reads alone in
// names (泊 bó, 炔 quē, 参 shēn); every other character as ICU's Han-to-Latin
// transliteration reads it. "维生素C片" gives "WSSCP".
QString initials(const QString& name);

// Proposals in a row buffer: the pinyin column is only ever filled when it
// is empty or still holds what was proposed for the name before, so that a
// code the user typed is never overwritten.
//
// After a row's name changed from `before`: proposes for the new name.
// Returns true when the pinyin column changed.
bool proposeAfterRename(RowBuffer& rows, int row, const QString& nameColumn, const QString& pinyinColumn,
                        const QString& before);
// Before saving: every new or changed row with a name and an empty pinyin
// column gets the proposal.
void proposeForChangedRows(RowBuffer& rows, const QString& nameColumn, const QString& pinyinColumn);

} // namespace pinyin
} // namespace zorvel
