#pragma once
#include <QString>
#include <functional>
namespace zorvel { class Connection; }
namespace zorvel::schema {
// Adds a small but real-looking clinic to a freshly created database.
void insertDemoData(Connection& c, const std::function<QString(const QString&)>& hashPassword);
}
