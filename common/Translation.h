#pragma once
// Interface languages and translation tables.
//
// Each window or module has one Table: plain data holding, for each text identifier ("SID_...") and each
// control caption key (a component name such as "TabDevices"), its English and French text. The program's
// Dispatcher holds the active language; a window follows it through a Translator, which looks texts up in
// the window's table and calls the window back when the language changes. Everything here runs on the
// user-interface thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace translation {

// Interface language numbers.
inline constexpr int English = 1;
inline constexpr int French = 2;

// True for the numbers of the two interface languages.
constexpr bool isLanguage(int language) { return language == English || language == French; }

struct Entry {
    std::string_view key;
    std::string_view english;
    std::string_view french; // empty: the text shown is kept when switching to French
};

class Table {
public:
    // The entries must outlive the table; use static arrays.
    template <std::size_t N>
    constexpr Table(const Entry (&entries)[N]) : entries_(entries, N) {}
    constexpr explicit Table(std::span<const Entry> entries) : entries_(entries) {}

    std::span<const Entry> entries() const { return entries_; }

    // The entry of a key, or nullptr when the table lacks it.
    const Entry* find(std::string_view key) const;

    // The text of a key in a language; empty when the table lacks the key or the language is unknown.
    std::string text(std::string_view key, int language) const;

    // Re-applies the table for a language: calls setText(key, text) for every entry whose text in that language
    // is not empty, in table order. Entries with an empty text are skipped, so the text shown stays.
    void apply(int language, const std::function<void(std::string_view key, std::string_view text)>& setText) const;

private:
    std::span<const Entry> entries_;
};

// The re-apply rule for one shown text: the table's text for the new language when it is not empty, else the
// text shown.
std::string_view reappliedText(std::string_view shown, std::string_view newText);

// A system error's text in a language: the common file errors (full disk, file too large, no permission,
// ...) in both languages, any other in the system's own words.
std::string systemErrorText(const std::error_code& error, int language);
// "Cannot write "<file>": <reason>" in a language.
std::string cannotWriteText(std::string_view file, std::string_view reason, int language);
// The decimal separator of a language's numbers: "." in English, "," in French.
std::string_view decimalSeparator(int language);

// Called with the new active language.
using LanguageHandler = std::function<void(int language)>;

// Ends a subscription when destroyed (or when reset); safe to outlive the dispatcher.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    void reset();

private:
    friend class Dispatcher;
    struct State;
    Subscription(std::weak_ptr<State> state, std::size_t id) : state_(std::move(state)), id_(id) {}

    std::weak_ptr<State> state_;
    std::size_t id_ = 0;
};

// The program's language dispatcher. Active language English at creation.
class Dispatcher {
public:
    Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    ~Dispatcher();

    int language() const { return language_; }

    // Makes a language active and notifies every subscriber, in the order they subscribed. A number equal to the
    // active one, below 1 or above 2 is ignored: nothing changes and nobody is notified. True when it changed.
    bool setLanguage(int language);

    // Registers a change-language handler until the returned subscription ends. A handler that subscribes
    // during a notification is first called at the next change.
    [[nodiscard]] Subscription subscribe(LanguageHandler handler);

private:
    int language_ = English;
    std::shared_ptr<Subscription::State> state_;
};

// Keys of the captions of the standard message boxes and their buttons, held by each program's main table.
namespace msgdlg {
inline constexpr std::string_view Warning = "MsgDlgWarning";
inline constexpr std::string_view Error = "MsgDlgError";
inline constexpr std::string_view Information = "MsgDlgInformation";
inline constexpr std::string_view Confirm = "MsgDlgConfirm";
inline constexpr std::string_view Yes = "MsgDlgYes";
inline constexpr std::string_view No = "MsgDlgNo";
inline constexpr std::string_view OK = "MsgDlgOK";
inline constexpr std::string_view Cancel = "MsgDlgCancel";
inline constexpr std::string_view Abort = "MsgDlgAbort";
inline constexpr std::string_view Retry = "MsgDlgRetry";
inline constexpr std::string_view Ignore = "MsgDlgIgnore";
inline constexpr std::string_view All = "MsgDlgAll";
inline constexpr std::string_view NoToAll = "MsgDlgNoToAll";
inline constexpr std::string_view YesToAll = "MsgDlgYesToAll";
inline constexpr std::string_view Help = "MsgDlgHelp";
} // namespace msgdlg

// A window's or module's translation component: its table following the dispatcher.
class Translator {
public:
    // Joins the dispatcher. When the active language is not English (the design language of every window),
    // onChange runs at once with it, so a window created while French is active is translated at creation;
    // in English it does not run. Afterwards onChange runs at every change of language. onChange may be empty.
    Translator(Dispatcher& dispatcher, const Table& table, LanguageHandler onChange = {});

    int language() const { return dispatcher_->language(); }
    const Table& table() const { return *table_; }

    // The text of a key in the active language; empty when the table lacks the key.
    std::string text(std::string_view key) const { return table_->text(key, language()); }

private:
    Dispatcher* dispatcher_;
    const Table* table_;
    Subscription subscription_;
};

} // namespace translation
