#include "common/Translation.h"

#include <algorithm>
#include <utility>

namespace translation {

namespace {

std::string_view textOf(const Entry& entry, int language)
{
    switch (language) {
    case English:
        return entry.english;
    case French:
        return entry.french;
    default:
        return {};
    }
}

} // namespace

const Entry* Table::find(std::string_view key) const
{
    const auto it = std::ranges::find(entries_, key, &Entry::key);
    return it == entries_.end() ? nullptr : &*it;
}

std::string Table::text(std::string_view key, int language) const
{
    const Entry* entry = find(key);
    return entry ? std::string(textOf(*entry, language)) : std::string();
}

void Table::apply(int language, const std::function<void(std::string_view, std::string_view)>& setText) const
{
    for (const Entry& entry : entries_) {
        if (const std::string_view text = textOf(entry, language); !text.empty())
            setText(entry.key, text);
    }
}

std::string_view reappliedText(std::string_view shown, std::string_view newText)
{
    return newText.empty() ? shown : newText;
}

// The dispatcher's subscribers, shared with the subscriptions so that either may go first.
struct Subscription::State {
    struct Subscriber {
        std::size_t id;
        std::shared_ptr<LanguageHandler> handler;
    };
    std::vector<Subscriber> subscribers;
    std::size_t nextId = 1;

    bool has(std::size_t id) const
    {
        return std::ranges::any_of(subscribers, [id](const Subscriber& s) { return s.id == id; });
    }
};

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        state_ = std::exchange(other.state_, {});
        id_ = other.id_;
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset()
{
    if (const auto state = state_.lock())
        std::erase_if(state->subscribers, [this](const State::Subscriber& s) { return s.id == id_; });
    state_.reset();
}

Dispatcher::Dispatcher() : state_(std::make_shared<Subscription::State>()) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::setLanguage(int language)
{
    if (!isLanguage(language) || language == language_)
        return false;
    language_ = language;
    // Handlers may subscribe or unsubscribe while being notified: walk a snapshot and skip those that left.
    const auto snapshot = state_->subscribers;
    for (const auto& subscriber : snapshot) {
        if (state_->has(subscriber.id))
            (*subscriber.handler)(language);
    }
    return true;
}

Subscription Dispatcher::subscribe(LanguageHandler handler)
{
    if (!handler)
        return {};
    const std::size_t id = state_->nextId++;
    state_->subscribers.push_back({id, std::make_shared<LanguageHandler>(std::move(handler))});
    return Subscription(state_, id);
}

Translator::Translator(Dispatcher& dispatcher, const Table& table, LanguageHandler onChange)
    : dispatcher_(&dispatcher), table_(&table)
{
    if (!onChange)
        return;
    subscription_ = dispatcher.subscribe(onChange);
    if (dispatcher.language() != English)
        onChange(dispatcher.language());
}

} // namespace translation
