#pragma once
// A zip archive written front to back into a file, as an XLSX workbook is
// stored: each entry's bytes are deflated (zlib, raw deflate) as they are
// given, so that the largest entry is never held whole, and its local header
// gets its CRC and sizes once it ends (the file is seeked back to). No data
// descriptors and no ZIP64, which some spreadsheet programs do not read: an
// entry or an archive that would pass 4 GiB is refused.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QFileDevice;

namespace zorvel {

class ZipWriter {
public:
    // What went wrong, in Chinese for the user (the device's own text added).
    class Error : public std::runtime_error {
    public:
        explicit Error(const QString& reason);
        QString reason() const { return reason_; }

    private:
        QString reason_;
    };

    // out: open for writing, at its start. level: zlib's 1 (fastest) … 9.
    ZipWriter(QFileDevice& out, int level);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an entry (the previous one ends); name in UTF-8, "/" between
    // folders. Throws Error, as every call below.
    void begin(const QByteArray& name);
    // Appends to the entry.
    void write(const char* data, qsizetype size);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // The entry's bytes not yet deflated, to which write() appends: a caller
    // may append to it in place and call flushIfFull() now and then.
    QByteArray& buffer();
    void flushIfFull();
    // Ends the last entry and writes the central directory.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace zorvel
