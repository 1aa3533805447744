/*
 * Declares the about box dialog. Its widgets are public members that the constructor fills, and
 * the translator it owns in siLL keeps the captions of siLLTable current through ApplyCaption.
 */
#pragma once
// TfrmAbout: the about box, with the program's version text.

#include "common/Translation.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace velomet {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout(translation::Dispatcher& dispatcher, const std::string& appVersionText, QWidget* parent = nullptr);
    ~TfrmAbout() override;

    QLabel* Image1;
    QLabel* StaticText1;
    QLabel* Label1;
    QLabel* StaticText2;
    QPushButton* btnClose;

    static const translation::Table siLLTable;

private:
    void ApplyCaption(std::string_view key, std::string_view text);

    std::unique_ptr<translation::Translator> siLL;
};

} // namespace velomet
