/*
 * Builds a modal dialog in code: two auto-exclusive radio buttons for the map service, an API key
 * field with its label, and centred OK and Cancel buttons. Each control gets an object name so it
 * can be found by name. The key field is enabled only while the second service is chosen; the
 * dialog opens with the first one checked and the field disabled. OK accepts and Cancel rejects.
 */
#include "workstation/ui/EditMapAPI.h"

#include "widgets/DesignPixels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velomet {

TfrmEditMapAPI::TfrmEditMapAPI(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmEditMapAPI"));
    setWindowTitle(QStringLiteral("Map API"));

    rbOpenLayers = new QRadioButton(QStringLiteral("OpenLayers (free)"), this);
    rbOpenLayers->setObjectName(QStringLiteral("rbOpenLayers"));
    rbGoogleMaps = new QRadioButton(QStringLiteral("Google Maps (free up to 28.5K requests/month)"), this);
    rbGoogleMaps->setObjectName(QStringLiteral("rbGoogleMaps"));
    LabelAPIKey = new QLabel(QStringLiteral("API Key:"), this);
    EditAPIKey = new QLineEdit(this);
    EditAPIKey->setObjectName(QStringLiteral("EditAPIKey"));
    // The minimum width comes from a design value of 320, passed through designPixels for this
    // widget.
    EditAPIKey->setMinimumWidth(widgets::designPixels(*EditAPIKey, 320));
    LabelAPIKey->setBuddy(EditAPIKey);

    auto* panelBottom = new QFrame(this);
    btnOk = new QPushButton(QStringLiteral("OK"), panelBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panelBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(panelBottom);
    // Stretches on both sides centre the two buttons in the bottom panel.
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(LabelAPIKey);
    keyRow->addWidget(EditAPIKey, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbOpenLayers);
    layout->addWidget(rbGoogleMaps);
    layout->addLayout(keyRow);
    layout->addWidget(panelBottom);

    // Escape closes with Cancel, as QDialog does.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // These slots follow clicked, which setChecked does not emit, so the starting state is set by
    // hand below.
    connect(rbOpenLayers, &QRadioButton::clicked, this, &TfrmEditMapAPI::rbOpenLayersClick);
    connect(rbGoogleMaps, &QRadioButton::clicked, this, &TfrmEditMapAPI::rbGoogleMapsClick);

    // Radio buttons with the same parent are auto-exclusive, so checking this one leaves the other
    // unchecked.
    rbOpenLayers->setChecked(true);
    EditAPIKey->setEnabled(false);
}

void TfrmEditMapAPI::rbOpenLayersClick() { EditAPIKey->setEnabled(false); }

void TfrmEditMapAPI::rbGoogleMapsClick() { EditAPIKey->setEnabled(true); }

} // namespace velomet
