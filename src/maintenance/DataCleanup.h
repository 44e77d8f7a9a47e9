#pragma once
// The rules of the data-cleanup window, without widgets: the four groups of
// tables that can be emptied, each all or nothing in one transaction, and
// the import of the drug dictionary into the pharmacy stock. Nothing runs
// until the window is armed.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zorvel {

struct LoginContext;

namespace maintenance {

class DataCleanup {
public:
    struct Group {
        QString choice;   // the radio button's caption
        QString subject;  // "挂号" as the messages name it
        QStringList tables;
        bool stock;       // the pharmacy stock, emptied with its ledger
    };
    static const std::vector<Group>& groups();

    explicit DataCleanup(const LoginContext& ctx);

    void arm() { armed_ = true; }
    bool armed() const { return armed_; }

    // The one confirmation asked before a group is emptied.
    static QString question(int group);
    static QString doneMessage(int group);
    static QString failedMessage(int group);

    struct Result {
        bool emptied = false;
        QString message;
    };
    // Empties a group's tables in its order, in one transaction (TRUNCATE on
    // the server). Unarmed it empties nothing and says the group failed; a
    // failure leaves every table of the group as it was.
    Result empty(int group);

    // "确定": every dictionary drug (DM order) adds 200 to the first stock
    // batch of the same name, strength (规格), units, class, retail price and
    // split ratio, or becomes a new batch of 200; one transaction. The
    // purchase unit is RKDW on both sides, GRDW where RKDW is empty (the
    // batches of stock-ins), and a new batch holds it in both. Returns
    // the message, or nothing when the dictionary is empty or the window is
    // not armed. Throws DbError (nothing changed).
    std::optional<QString> importDictionary();
    static constexpr double kImportQuantity = 200;

private:
    const LoginContext& ctx_;
    bool armed_ = false;
};

} // namespace maintenance
} // namespace zorvel
