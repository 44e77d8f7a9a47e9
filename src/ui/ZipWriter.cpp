/*
 * Streams entries into a zip file. Bytes gather in one pending buffer, drain() deflates them to
 * the device while counting CRC and sizes, and endEntry() seeks back to put these into the local
 * header. begin() closes the entry before it; finish() comes last and writes the central directory
 * from the records kept for each entry. The device must be seekable, and its position is shared
 * state that nobody else may move between calls. Destroying the writer without finish() leaves a
 * file with no directory.
 */
#include "ZipWriter.h"

#include <QDateTime>
#include <QFileDevice>
#include <QList>

#include <zlib.h>

#include <limits>

namespace zorvel {

namespace {

// Bytes gathered before they are deflated, and the deflated bytes' buffer.
constexpr qsizetype kChunk = 256 * 1024;
constexpr quint64 kZipLimit = std::numeric_limits<quint32>::max();

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// The counters are 64 bits wide so that checkLimit() can see a value pass 4 GiB before it is
// narrowed to a 32-bit field.
struct Entry {
    QByteArray name;
    quint32 crc = 0;
    quint64 compressed = 0, size = 0, offset = 0;
};

} // namespace

ZipWriter::Error::Error(const QString& reason)
    : std::runtime_error(reason.toStdString())
    , reason_(reason)
{
}

struct ZipWriter::Impl {
    QFileDevice& out;
    int level;
    quint16 dosTime = 0, dosDate = 0;
    QList<Entry> entries;
    bool open = false; // an entry is being written, its stream started
    z_stream z{};
    QByteArray pending;
    QByteArray deflated;

    Impl(QFileDevice& o, int l)
        : out(o)
        , level(l)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate day = now.date();
        const QTime time = now.time();
        // Five bits of hours, six of minutes, five of two-second steps: 13:45:30 is 26624 + 1440 +
        // 15 = 28079.
        dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
        dosDate = quint16(((std::max(day.year(), 1980) - 1980) << 9) | (day.month() << 5) | day.day());
        deflated.resize(kChunk);
        // A drain starts only once kChunk is reached, so the extra half leaves room to overshoot
        // without reallocating.
        pending.reserve(kChunk + kChunk / 2);
    }

    ~Impl()
    {
        // Frees zlib's state when an entry was cut short, for example by a thrown Error.
        if (open)
            deflateEnd(&z);
    }

    void raw(const char* data, qsizetype size)
    {
        if (out.write(data, size) != size)
            throw Error(QStringLiteral("写入失败：%1").arg(out.errorString()));
    }
    void raw(const QByteArray& b) { raw(b.constData(), b.size()); }

    void checkLimit(quint64 v) const
    {
        if (v > kZipLimit)
            throw Error(QStringLiteral("文件超过 4 GB"));
    }

    // Deflates what is pending into the file; with finish, ends the stream.
    void drain(bool finish)
    {
        Entry& e = entries.last();
        // Taken over the bytes before compression, and carried on from the previous drain; 0 is
        // the start value.
        e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef*>(pending.constData()), uInt(pending.size())));
        e.size += quint64(pending.size());
        checkLimit(e.size);
        z.next_in = reinterpret_cast<Bytef*>(pending.data());
        z.avail_in = uInt(pending.size());
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(deflated.data());
            z.avail_out = uInt(deflated.size());
            rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: it only says there was nothing left to do, as when the
            // last round filled the buffer exactly.
            if (rc == Z_STREAM_ERROR)
                throw Error(QStringLiteral("压缩失败（zlib %1）").arg(rc));
            const qsizetype made = deflated.size() - qsizetype(z.avail_out);
            raw(deflated.constData(), made);
            // A full output buffer may mean more is waiting. When finishing, the loop goes on
            // until zlib reports the stream's end.
            e.compressed += quint64(made);
        } while (z.avail_out == 0 || (finish && rc != Z_STREAM_END));
        checkLimit(quint64(out.pos()));
        pending.resize(0);
    }

    void endEntry()
    {
        if (!open)
            return;
        drain(true);
        deflateEnd(&z);
        open = false;
        // The header's CRC and sizes, now known.
        const Entry& e = entries.last();
        const qint64 end = out.pos();
        QByteArray fields;
        put32(fields, e.crc);
        put32(fields, quint32(e.compressed));
        put32(fields, quint32(e.size));
        // CRC, compressed size and size lie 14 bytes into the local header, after the signature
        // (4) and five 16-bit fields (10).
        if (!out.seek(qint64(e.offset) + 14))
            throw Error(QStringLiteral("写入失败：%1").arg(out.errorString()));
        raw(fields);
        // Back to the end, or the next header would overwrite this entry's data.
        if (!out.seek(end))
            throw Error(QStringLiteral("写入失败：%1").arg(out.errorString()));
    }
};

ZipWriter::ZipWriter(QFileDevice& out, int level)
    : d_(std::make_unique<Impl>(out, level))
{
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::begin(const QByteArray& name)
{
    // Must precede the offset below, which is the position after the previous entry's last byte.
    d_->endEntry();
    Entry e;
    e.name = name;
    e.offset = quint64(d_->out.pos());
    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, 20); // version needed: deflate
    put16(header, 0);  // flags
    put16(header, 8);  // deflate
    put16(header, d_->dosTime);
    put16(header, d_->dosDate);
    put32(header, 0); // CRC and sizes: filled in when the entry ends
    put32(header, 0);
    put32(header, 0);
    put16(header, quint16(name.size()));
    put16(header, 0); // no extra field
    header += name;
    d_->raw(header);
    d_->entries << e;
    d_->z = z_stream{};
    if (deflateInit2(&d_->z, d_->level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(QStringLiteral("压缩程序无法启动（内存不足）"));
    // Set only once the stream has started, so that a failed start is never followed by
    // deflateEnd().
    d_->open = true;
}

// The same object for the writer's whole life, so the reference may be kept; each drain empties
// it.
QByteArray& ZipWriter::buffer()
{
    return d_->pending;
}

void ZipWriter::flushIfFull()
{
    if (d_->pending.size() >= kChunk)
        d_->drain(false);
}

void ZipWriter::write(const char* data, qsizetype size)
{
    // kChunk is a threshold, not a cap: a larger block is taken whole and drained at once.
    d_->pending.append(data, size);
    flushIfFull();
}

void ZipWriter::finish()
{
    d_->endEntry();
    const quint64 start = quint64(d_->out.pos());
    // Built in memory because the end record needs its length.
    QByteArray directory;
    for (const Entry& e : std::as_const(d_->entries)) {
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by: MS-DOS compatible, 2.0
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put16(directory, d_->dosTime);
        put16(directory, d_->dosDate);
        put32(directory, e.crc);
        put32(directory, quint32(e.compressed));
        put32(directory, quint32(e.size));
        put16(directory, quint16(e.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, quint32(e.offset));
        directory += e.name;
    }
    d_->raw(directory);
    // Counts the 22-byte end record too, and runs before the start and length are narrowed to 32
    // bits.
    d_->checkLimit(quint64(d_->out.pos()) + 22);
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(d_->entries.size()));
    put16(end, quint16(d_->entries.size()));
    put32(end, quint32(directory.size()));
    put32(end, quint32(start));
    put16(end, 0);
    d_->raw(end);
    // The device may buffer writes, so a full disk can first show here.
    if (!d_->out.flush())
        throw Error(QStringLiteral("写入失败：%1").arg(d_->out.errorString()));
}

} // namespace zorvel
