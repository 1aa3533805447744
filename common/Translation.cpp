/*
 * Looks up window texts by key and language, words common system errors in English or French, and
 * tells subscribers when the active language changes. A Dispatcher owns the subscriber list
 * through a shared_ptr, and each Subscription holds only a weak_ptr to it. A subscription that
 * ends after its dispatcher therefore finds nothing to remove. A Translator subscribes at
 * construction and keeps its subscription as a member, so its handler stops when the Translator is
 * destroyed.
 */
#include "common/Translation.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace translation {

namespace {

// Any number other than the two languages gives an empty view: text() then returns an empty string
// and apply() skips the entry.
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
    // A linear search, so with a duplicated key the first entry wins.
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
    // An entry whose French text is empty is skipped on a switch to French, so its caption keeps
    // the text shown.
    for (const Entry& entry : entries_) {
        if (const std::string_view text = textOf(entry, language); !text.empty())
            setText(entry.key, text);
    }
}

std::string_view reappliedText(std::string_view shown, std::string_view newText)
{
    // With shown "Cancel", a new text "" keeps "Cancel" and a new text "Annuler" gives "Annuler".
    return newText.empty() ? shown : newText;
}

namespace {

struct ErrorText {
    std::errc code;
    std::string_view english;
    std::string_view french;
};
// Entries are checked in order. Comparing an error_code with an errc goes through the code's
// category, so a system-category ENOSPC from a failed write matches no_space_on_device.
constexpr ErrorText kErrorTexts[] = {
    {std::errc::no_space_on_device, "No space left on device", "Plus d'espace disponible sur le périphérique"},
    {std::errc::file_too_large, "File too large", "Fichier trop volumineux"},
    {std::errc::permission_denied, "Permission denied", "Permission refusée"},
    {std::errc::operation_not_permitted, "Operation not permitted", "Opération non permise"},
    {std::errc::read_only_file_system, "Read-only file system", "Système de fichiers en lecture seule"},
    {std::errc::no_such_file_or_directory, "No such file or directory", "Aucun fichier ou dossier de ce nom"},
    {std::errc::not_a_directory, "Not a directory", "N'est pas un dossier"},
    {std::errc::is_a_directory, "Is a directory", "Est un dossier"},
    {std::errc::filename_too_long, "File name too long", "Nom de fichier trop long"},
    {std::errc::io_error, "Input/output error", "Erreur d'entrée/sortie"},
    {std::errc::too_many_files_open, "Too many open files", "Trop de fichiers ouverts"},
    {std::errc::text_file_busy, "Text file busy", "Fichier occupé"},
};

} // namespace

std::string systemErrorText(const std::error_code& error, int language)
{
    for (const ErrorText& e : kErrorTexts)
        if (error == e.code)
            return std::string(language == French ? e.french : e.english);
#ifdef EDQUOT
    // EDQUOT has no std::errc name, so it is compared as a raw generic-category value, and only
    // where the macro exists.
    if (error.category() == std::generic_category() && error.value() == EDQUOT)
        return language == French ? "Quota de disque dépassé" : "Disk quota exceeded";
#endif
    // Any other error keeps the system's wording, whatever the interface language.
    return error.message();
}

std::string cannotWriteText(std::string_view file, std::string_view reason, int language)
{
    // For example, ("log.zip", "File too large", English) gives: Cannot write "log.zip": File too
    // large. The French form puts a space before the colon.
    const std::string quoted = "\"" + std::string(file) + "\"";
    if (language == French)
        return "Impossible d'écrire " + quoted + " : " + std::string(reason);
    return "Cannot write " + quoted + ": " + std::string(reason);
}

// Any number other than French, unknown numbers included, gives ".".
std::string_view decimalSeparator(int language) { return language == French ? "," : "."; }

// The dispatcher's subscribers, shared with the subscriptions so that either may go first.
struct Subscription::State {
    // The handler sits behind a shared_ptr, so setLanguage's snapshot keeps it alive even when its
    // subscription ends during the notification.
    struct Subscriber {
        std::size_t id;
        std::shared_ptr<LanguageHandler> handler;
    };
    std::vector<Subscriber> subscribers;
    // Ids start at 1 and only grow, so none is reused, and a default Subscription's id 0 matches
    // no subscriber.
    std::size_t nextId = 1;

    bool has(std::size_t id) const
    {
        return std::ranges::any_of(subscribers, [id](const Subscriber& s) { return s.id == id; });
    }
};

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // This subscription's own registration ends first. The source's weak_ptr is then emptied,
        // so the source's destructor removes nothing.
        reset();
        state_ = std::exchange(other.state_, {});
        id_ = other.id_;
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset()
{
    // lock() fails once the dispatcher, the only owner of the state, is gone; there is then
    // nothing to erase.
    if (const auto state = state_.lock())
        std::erase_if(state->subscribers, [this](const State::Subscriber& s) { return s.id == id_; });
    state_.reset();
}

Dispatcher::Dispatcher() : state_(std::make_shared<Subscription::State>()) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::setLanguage(int language)
{
    // Calling setLanguage(French) twice notifies only once; the second call returns false.
    if (!isLanguage(language) || language == language_)
        return false;
    language_ = language;
    // Handlers may subscribe or unsubscribe while being notified: walk a snapshot and skip those that left.
    const auto snapshot = state_->subscribers;
    // has() also skips a subscriber that an earlier handler in this round unsubscribed.
    // Subscribers added during the round are not in the snapshot.
    for (const auto& subscriber : snapshot) {
        if (state_->has(subscriber.id))
            (*subscriber.handler)(language);
    }
    return true;
}

Subscription Dispatcher::subscribe(LanguageHandler handler)
{
    // An empty handler gets a default Subscription that registers nothing, because calling an
    // empty std::function throws.
    if (!handler)
        return {};
    // Ids rise with each call, and push_back keeps subscribe order, which is the notification
    // order.
    const std::size_t id = state_->nextId++;
    state_->subscribers.push_back({id, std::make_shared<LanguageHandler>(std::move(handler))});
    return Subscription(state_, id);
}

Translator::Translator(Dispatcher& dispatcher, const Table& table, LanguageHandler onChange)
    : dispatcher_(&dispatcher), table_(&table)
{
    if (!onChange)
        return;
    // subscribe takes the handler by value, so onChange is copied and still usable on the next
    // line.
    subscription_ = dispatcher.subscribe(onChange);
    if (dispatcher.language() != English)
        onChange(dispatcher.language());
}

} // namespace translation
