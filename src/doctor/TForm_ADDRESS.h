/*
 * Two pickers that differ in the list they open with and in the header field they fill. Accepting
 * one writes the chosen text into the caller's PrescriptionHeader, so the caller reads the result
 * from that header after exec().
 */
#pragma once
// The doctor station's pickers of common addresses (常用住址) and diagnoses
// (常用诊断): the choice replaces the header's text.

#include "registration/PrescriptionHeader.h"
#include "ui/CommonEntryPicker.h"

namespace zorvel {

class TForm_ADDRESS : public CommonEntryPicker {
    Q_OBJECT
public:
    TForm_ADDRESS(Connection& c, PrescriptionHeader& header, QWidget* parent = nullptr)
        : CommonEntryPicker(c, addresses(QStringLiteral("常用住址"), true), parent)
        , header_(header)
    {
        setObjectName(QStringLiteral("TForm_ADDRESS"));
    }
    void accept() override
    {
        // Written before the base class accepts, so the header already holds the text when exec()
        // returns; cancelling leaves it alone.
        header_.address = chosen();
        CommonEntryPicker::accept();
    }

private:
    // Refers to the caller's header, which must outlive the dialog.
    PrescriptionHeader& header_;
};

class TForm_DIAGNOSIS : public CommonEntryPicker {
    Q_OBJECT
public:
    TForm_DIAGNOSIS(Connection& c, PrescriptionHeader& header, QWidget* parent = nullptr)
        : CommonEntryPicker(c, diagnoses(QStringLiteral("常用诊断"), true), parent)
        , header_(header)
    {
        setObjectName(QStringLiteral("TForm_DIAGNOSIS"));
    }
    void accept() override
    {
        header_.diagnosis = chosen();
        CommonEntryPicker::accept();
    }

private:
    PrescriptionHeader& header_;
};

} // namespace zorvel
