#pragma once
// Small widgets of the transfer tool's window: a panel with a caption bar, a large action button
// whose caption wraps beside its picture, and the pictures of the actions, drawn in code.

#include <QFrame>
#include <QIcon>
#include <QToolButton>

class QLabel;

namespace wavecart {

// A white panel with a caption bar across its top; children go into content().
class CaptionPanel : public QFrame {
    Q_OBJECT
public:
    CaptionPanel(const QString& caption, int captionHeight, QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);
    QWidget* content() const { return content_; }

private:
    QLabel* caption_;
    QWidget* content_;
};

// A large button for one action: rounded, shaded face, the picture on the left and the caption
// wrapped beside it. It follows its action (caption, picture, enabling) like any tool button.
class GlowButton : public QToolButton {
    Q_OBJECT
public:
    explicit GlowButton(QWidget* parent = nullptr);

    // The caption as drawn (the action's whole text, "&&" as one "&") and the room it is wrapped in.
    QString caption() const;
    QRect captionRect() const;
    static constexpr int CaptionFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap;

protected:
    void paintEvent(QPaintEvent* event) override;
};

enum class ActionPicture { Download, Restart, Parameters, Exit, Refresh };

// The picture of an action at the given size in pixels (48 for the main actions, 24 for refresh).
QIcon actionIcon(ActionPicture picture, int size);

} // namespace wavecart
