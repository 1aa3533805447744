#pragma once
// TfrmEditMapAPI: the map-service dialog. Its choice and key are not read by anything.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velomet {

class TfrmEditMapAPI : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditMapAPI(QWidget* parent = nullptr);

    QRadioButton* rbOpenLayers;
    QRadioButton* rbGoogleMaps;
    QLabel* LabelAPIKey;
    QLineEdit* EditAPIKey;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void rbOpenLayersClick();
    void rbGoogleMapsClick();
};

} // namespace velomet
