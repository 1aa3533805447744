/*
 * Sets a date edit's pop-up calendar to the locale of the interface language and keeps it there.
 * The current language is applied at once, then a dispatcher subscription applies each later
 * language. The subscription is held by a QObject child of the edit, so it ends when the edit is
 * deleted.
 */
#include "widgets/CalendarLanguage.h"

#include <QCalendarWidget>
#include <QDateEdit>

namespace widgets {

namespace {

// Keeps a subscription for as long as the object it is a child of.
class SubscriptionHolder : public QObject {
public:
    SubscriptionHolder(QObject* owner, translation::Subscription subscription)
        : QObject(owner), FSubscription(std::move(subscription))
    {
    }

private:
    translation::Subscription FSubscription;
};

} // namespace

QLocale interfaceLocale(int language, const QLocale& desktop)
{
    const QLocale::Language wanted = language == translation::French ? QLocale::French : QLocale::English;
    // A desktop in French of Canada keeps its own locale; a German desktop asked for French gets
    // French of France.
    if (desktop.language() == wanted)
        return desktop;
    return wanted == QLocale::French ? QLocale(QLocale::French, QLocale::France)
                                     : QLocale(QLocale::English, QLocale::UnitedStates);
}

void followInterfaceLanguage(QDateEdit& edit, translation::Dispatcher& dispatcher)
{
    auto apply = [&edit](int language) {
        // With no calendar widget, the call changes nothing.
        if (QCalendarWidget* calendar = edit.calendarWidget())
            calendar->setLocale(interfaceLocale(language));
    };
    apply(dispatcher.language());
    new SubscriptionHolder(&edit, dispatcher.subscribe(apply));
}

} // namespace widgets
