/*
 * Joins a list of statements into one PL/pgSQL block and sends it with a single exec. Each
 * statement kind is wrapped in the form the block needs, and the binds are collected alongside. A
 * stop raised inside the block comes back as a server error and is turned into BlockStopped by its
 * marker text.
 */
#include "OneRequest.h"

namespace zorvel {

namespace {

// Stands inside a quoted RAISE format and is searched for in the error text, so it must hold no
// quote and no percent sign.
const QString kStopped = QStringLiteral("zorvel-block-stopped");

// "$zv$", or "$zvN$" when a value holds that text.
QString quoteTag(const QVariantList& binds)
{
    // A value holding the tag would end the quoted block early. With "$zv$" in a value, "$zv1$" is
    // tried next.
    for (int n = 0;; ++n) {
        const QString tag = n == 0 ? QStringLiteral("$zv$") : QStringLiteral("$zv%1$").arg(n);
        bool held = false;
        for (const QVariant& v : binds)
            if (v.toString().contains(tag)) {
                held = true;
                break;
            }
        if (!held)
            return tag;
    }
}

} // namespace

BlockStopped::BlockStopped()
    : DbError(kStopped)
{
}

void runAsOneRequest(Connection& c, const std::vector<BlockStatement>& statements)
{
    QString body;
    QVariantList binds;
    for (const BlockStatement& s : statements) {
        switch (s.kind) {
        case BlockStatement::Kind::Run:
            body += s.sql + QStringLiteral(";\n");
            break;
        case BlockStatement::Kind::Lock:
            // PL/pgSQL refuses a plain SELECT whose rows go nowhere; PERFORM runs it and drops
            // them.
            body += QStringLiteral("PERFORM 1 FROM (") + s.sql + QStringLiteral(") locked;\n");
            break;
        case BlockStatement::Kind::StopIfAny:
            body += QStringLiteral("IF EXISTS (") + s.sql + QStringLiteral(") THEN RAISE EXCEPTION '") + kStopped
                + QStringLiteral("'; END IF;\n");
            break;
        }
        // Added in statement order, so that the values line up with the placeholders in the body.
        binds += s.binds;
    }
    const QString tag = quoteTag(binds);
    try {
        c.exec(QStringLiteral("DO ") + tag + QStringLiteral(" BEGIN\n") + body + QStringLiteral("END ") + tag, binds);
    } catch (const DbError& e) {
        if (e.message().contains(kStopped) && !e.connectionLost())
            throw BlockStopped();
        throw;
    }
}

} // namespace zorvel
