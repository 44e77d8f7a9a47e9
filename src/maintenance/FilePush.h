#pragma once
// The rules of the two push windows, without widgets: the stored files of
// MZ_SysFrxPath (report templates) or MZ_SysExePath (program files) whose
// Flag is "1", the row and the file on disk chosen, and storing the file in
// the row as Base64 text. A report template is stored only when the report
// engine loads it, so that no workstation is left unable to print.

#include "audit/OperationLog.h"
#include "ui/TableModels.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zorvel {

class Connection;

namespace maintenance {

class FilePush {
public:
    struct Kind {
        QString table;       // MZ_SysFrxPath / MZ_SysExePath
        QString titleColumn; // shown as 文件名称 and after "当前选择：": FrxName / Note
        QString nameColumn;  // the file's name in the messages: FrxName / ExeName
        QString dataColumn;  // the Base64 text: Frx / Exe
        bool templates;      // files must load in the report engine
    };
    static Kind reportFiles();
    static Kind programFiles();

    // who: the operator pushing files, for the operation log.
    FilePush(Connection& c, Kind kind, audit::Actor who = {});

    const Kind& kind() const { return kind_; }
    // 序号, 文件名称, 全院更新, 上传日期.
    RowsModel& rows() { return rows_; }
    // Lists the rows whose Flag is "1" in XH order and forgets the chosen
    // row. Throws DbError.
    void load();
    static QString unreadableTableMessage() { return QStringLiteral("请先点击数据库连接配置进行设置！"); }

    // Remembers a listed row; -1 forgets.
    void choose(int row);
    bool hasChosen() const { return chosenXh_.isValid(); }
    QString chosenTitle() const { return chosenTitle_; }
    QString chosenName() const { return chosenName_; }
    void setPath(const QString& path) { path_ = path; }
    QString path() const { return path_; }

    // "保存" step by step: what is missing (a message), the question to ask,
    // and what to say when the question is declined.
    std::optional<QString> missing() const;
    QString question() const;
    QString declinedMessage() const { return declinedMessage(chosenName_); }
    static QString declinedMessage(const QString& name);

    struct Result {
        bool stored = false;
        QString message; // success, or why nothing was stored
    };
    // Reads the chosen file and stores it in the chosen row with the time of
    // the push. Throws DbError (nothing stored).
    Result push();
    // Stores bytes in the chosen row. Throws DbError.
    Result pushBytes(const QByteArray& bytes, const QString& source);

    // The designer's "推送": the listed row whose name is given (-1 when
    // none is), the question naming the template a push replaces, and
    // storing into a listed row without choosing it here. Throws DbError.
    int rowNamed(const QString& name) const;
    QString nameOf(int row) const;
    static QString replaceQuestion(const QString& name);
    Result pushBytesInto(int row, const QByteArray& bytes, const QString& source);

    // "打开更新" / "关闭更新": UpdateFlag "是" / "否" on every row. Throws DbError.
    void setUpdateFlag(bool on);

    // The stored bytes of a listed row; nothing when it holds none. Throws DbError.
    std::optional<QByteArray> storedBytes(int row);
    // "本地保存": the chosen name with ".RMF" appended unless it already ends so.
    static QString localFileName(const QString& chosen);

private:
    Result store(const QVariant& xh, const QString& name, const QByteArray& bytes, const QString& source);

    Connection& c_;
    Kind kind_;
    audit::Actor who_;
    RowsModel rows_;
    QVariant chosenXh_;
    QString chosenTitle_;
    QString chosenName_;
    QString path_;
};

} // namespace maintenance
} // namespace zorvel
