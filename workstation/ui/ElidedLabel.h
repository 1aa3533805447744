#pragma once
// A one-line label for texts of any length: a text wider than the label is cut with "…" and shown
// whole in a word-wrapped tooltip, so a long text never widens the window. text() is the whole text,
// always plain.

#include <QLabel>

namespace velomet {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // True when the text is wider than the label and is shown cut.
    bool IsElided() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

} // namespace velomet
