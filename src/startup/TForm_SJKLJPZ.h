#pragma once
// 数据库连接配置: points this workstation at the PostgreSQL server.

#include "db/Connection.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace zorvel {

class DataSourceRegistry;

class TForm_SJKLJPZ : public QDialog {
    Q_OBJECT
public:
    TForm_SJKLJPZ(DataSourceRegistry& registry, QString iniPath, QWidget* parent = nullptr);

    // The settings that passed the test, after the window was accepted.
    const ConnectionSettings& acceptedSettings() const { return accepted_; }

    QLineEdit* databaseBox() const { return database_; }
    QLineEdit* loginBox() const { return login_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* serverBox() const { return server_; }
    // 加密连接: 不加密 / 要求加密 / 验证服务器证书.
    QComboBox* encryptionBox() const { return encryption_; }
    QLineEdit* rootCertificateBox() const { return rootCertificate_; }
    QLineEdit* reportServerBox() const { return reportServer_; }
    void confirmClicked(); // "确定"
    // Fills the boxes with a server's settings (a clinic just moved there),
    // for the user to confirm.
    void propose(const ConnectionSettings& s);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The root certificate is asked for only when it is used.
    void encryptionChanged();

    DataSourceRegistry& registry_;
    QString iniPath_;
    ConnectionSettings accepted_;
    QLineEdit* database_;
    QLineEdit* login_;
    QLineEdit* password_;
    QLineEdit* server_;
    QComboBox* encryption_;
    QLineEdit* rootCertificate_;
    QToolButton* pickCertificate_;
    QLineEdit* reportServer_;
    QComboBox* externalMenu_; // 是否使用外接菜单 (hidden)
    QComboBox* yz_;           // 是否使用医嘱 (hidden)
};

} // namespace zorvel
