/*
 * Tests the translation module against a small table of window captions. They cover lookups by
 * identifier and language, the rule that keeps a shown caption when the new text is empty, and
 * applying the table back and forth to a map of captions keyed by identifier. They also cover the
 * dispatcher that tells subscribers of language changes, and translators that join a dispatcher.
 * Each test makes its own dispatcher, which starts in English, and a subscription ends its
 * notifications when it is reset, moved from or destroyed. The last test checks file-error
 * messages in both languages and the decimal separator.
 */
#include "common/Translation.h"

#include <gtest/gtest.h>

#include <map>

using namespace translation;

namespace {

// A window's table in miniature: identifiers, and captions with and without a French text.
constexpr Entry windowEntries[] = {
    {"SID_CLOSE", "Close", "Fermer"},
    {"SID_DATA", "Data", "Données"},
    {"TabDevices", "Devices", "Appareils"},
    {"TabLog", "Log", ""},
    {"LabelRawDataDescr", "No report have been generated", "Aucun rapport de généré"},
};
// The table keeps this array order; the apply test below expects the keys in exactly this order.
const Table windowTable{windowEntries};

// The expected text is empty both for an identifier the table lacks and for a language without
// text, so text() gives the caller the same answer for both; find() tells them apart.
struct LookupCase {
    const char* key;
    int language;
    const char* expected;
};

TEST(TranslationTable, LooksUpTheTextOfTheLanguage)
{
    // Language numbers 0 and 3 lie on either side of the two known languages and yield an empty
    // text, as does a key that differs only in case.
    const LookupCase cases[] = {
        {"SID_CLOSE", English, "Close"},
        {"SID_CLOSE", French, "Fermer"},
        {"SID_DATA", French, "Données"},
        {"TabLog", English, "Log"},
        {"TabLog", French, ""},       // no French text
        {"SID_MISSING", English, ""}, // the table lacks the identifier
        {"SID_MISSING", French, ""},
        {"sid_close", English, ""},   // identifiers are case-sensitive
        {"", English, ""},
        {"SID_CLOSE", 0, ""},         // unknown languages
        {"SID_CLOSE", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowTable.text(c.key, c.language), c.expected) << c.key << " in " << c.language;
    // find() returns a pointer to the table's entry, or null when the identifier is absent, so an
    // entry's French field can be read directly.
    EXPECT_EQ(windowTable.find("SID_MISSING"), nullptr);
    ASSERT_NE(windowTable.find("TabDevices"), nullptr);
    EXPECT_EQ(windowTable.find("TabDevices")->french, "Appareils");
}

TEST(TranslationRule, KeepsTheShownTextWhenTheNewTextIsEmpty)
{
    // reappliedText(shown, next) returns next unless next is empty; then the shown caption stays,
    // so ("Log", "") gives "Log" and ("", "") gives "".
    EXPECT_EQ(reappliedText("Log", ""), "Log");
    EXPECT_EQ(reappliedText("Devices", "Appareils"), "Appareils");
    EXPECT_EQ(reappliedText("", "Close"), "Close");
    EXPECT_EQ(reappliedText("", ""), "");
    // A caption that the program changed in code returns to its table text.
    EXPECT_EQ(reappliedText("Sign 1 - 2024-01-01 to 2024-01-31", "No report have been generated"),
              "No report have been generated");
}

TEST(TranslationRule, ApplyingATableBackAndForth)
{
    // Captions as the window shows them at creation, one of them changed in code since.
    std::map<std::string, std::string, std::less<>> shown;
    // Seeds the map with every English caption, then overwrites LabelRawDataDescr as the program
    // would at run time.
    windowTable.apply(English, [&](std::string_view key, std::string_view text) { shown[std::string(key)] = text; });
    shown["LabelRawDataDescr"] = "Sign 1 - 2024-01-01 to 2024-01-31";
    // Every applied key must already be in the map; ASSERT_NE inside the lambda returns only from
    // the lambda, so it fails the test without stopping apply().
    auto apply = [&](int language) {
        windowTable.apply(language, [&](std::string_view key, std::string_view text) {
            auto it = shown.find(key);
            ASSERT_NE(it, shown.end());
            it->second = reappliedText(it->second, text);
        });
    };

    apply(French);
    EXPECT_EQ(shown["TabDevices"], "Appareils");
    EXPECT_EQ(shown["TabLog"], "Log"); // no French text: the English caption stays
    EXPECT_EQ(shown["LabelRawDataDescr"], "Aucun rapport de généré");

    // Back to English: the caption changed at run time now takes the table's English text, so
    // applying any language replaces it.
    apply(English);
    EXPECT_EQ(shown["TabDevices"], "Devices");
    EXPECT_EQ(shown["TabLog"], "Log");
    EXPECT_EQ(shown["LabelRawDataDescr"], "No report have been generated");
}

TEST(TranslationRule, ApplySkipsEmptyTextsAndUnknownLanguages)
{
    std::vector<std::string> keys;
    auto record = [&](std::string_view key, std::string_view) { keys.emplace_back(key); };
    windowTable.apply(French, record);
    // TabLog is missing because its French text is empty, and the order follows windowEntries.
    EXPECT_EQ(keys, (std::vector<std::string>{"SID_CLOSE", "SID_DATA", "TabDevices", "LabelRawDataDescr"}));
    keys.clear();
    // Language 0 is unknown, so apply() calls the callback for no key.
    windowTable.apply(0, record);
    EXPECT_TRUE(keys.empty());
}

TEST(LanguageDispatcher, IgnoresTheActiveNumberAndUnknownNumbers)
{
    Dispatcher dispatcher;
    std::vector<int> events;
    const Subscription subscription = dispatcher.subscribe([&](int language) { events.push_back(language); });
    // A new dispatcher starts in English.
    EXPECT_EQ(dispatcher.language(), English);

    // Each step pairs a number with whether setLanguage reports a change: the active language, the
    // numbers 0, -1, 3 and 100, and a repeated French all return false and notify nobody.
    const std::pair<int, bool> steps[] = {
        {English, false}, {0, false}, {-1, false}, {3, false}, {100, false},
        {French, true},   {French, false}, {3, false}, {English, true},
    };
    for (const auto& [language, changes] : steps)
        EXPECT_EQ(dispatcher.setLanguage(language), changes) << language;
    EXPECT_EQ(dispatcher.language(), English);
    // Only the two real changes reached the handler.
    EXPECT_EQ(events, (std::vector<int>{French, English}));
}

TEST(LanguageDispatcher, NotifiesSubscribersInOrderUntilTheyLeave)
{
    Dispatcher dispatcher;
    std::vector<std::string> events;
    Subscription first = dispatcher.subscribe([&](int l) { events.push_back("first " + std::to_string(l)); });
    Subscription second = dispatcher.subscribe([&](int l) { events.push_back("second " + std::to_string(l)); });
    dispatcher.setLanguage(French);
    first.reset();
    dispatcher.setLanguage(English);
    {
        Subscription moved = std::move(second);
        dispatcher.setLanguage(French);
    }
    dispatcher.setLanguage(English);
    // French (2) reaches both handlers; after first.reset() only second hears English (1); the
    // moved subscription still hears French; once it is destroyed, nobody hears the last English.
    EXPECT_EQ(events, (std::vector<std::string>{"first 2", "second 2", "second 1", "second 2"}));
}

TEST(LanguageDispatcher, HandlersMaySubscribeAndLeaveWhileNotified)
{
    Dispatcher dispatcher;
    std::vector<std::string> events;
    Subscription late;
    bool lateJoined = false;
    Subscription second;
    // In the first round this handler resets second before its turn, so second is not called, and
    // subscribes late, which is not called in that round either. In the next round first runs
    // again and late follows it. std::exchange lets late join only once.
    Subscription first = dispatcher.subscribe([&](int) {
        events.push_back("first");
        second.reset(); // leaves before its turn: not called
        if (!std::exchange(lateJoined, true))
            late = dispatcher.subscribe([&](int) { events.push_back("late"); });
    });
    second = dispatcher.subscribe([&](int) { events.push_back("second"); });
    dispatcher.setLanguage(French);
    EXPECT_EQ(events, (std::vector<std::string>{"first"}));
    dispatcher.setLanguage(English);
    EXPECT_EQ(events, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(LanguageDispatcher, SubscriptionMayOutliveTheDispatcher)
{
    Subscription subscription;
    {
        Dispatcher dispatcher;
        // The subscription outlives its dispatcher, which is destroyed at the closing brace.
        subscription = dispatcher.subscribe([](int) {});
    }
    subscription.reset(); // nothing left to leave; must not touch the gone dispatcher
    SUCCEED();
}

TEST(Translator, JoiningInEnglishTranslatesNothing)
{
    Dispatcher dispatcher;
    std::vector<int> events;
    // Joining a dispatcher in English does not call the handler; text() still answers from the
    // table in the dispatcher's language.
    Translator siLL(dispatcher, windowTable, [&](int language) { events.push_back(language); });
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(siLL.text("SID_CLOSE"), "Close");

    // A later change calls the handler with the new language and switches what text() returns.
    dispatcher.setLanguage(French);
    EXPECT_EQ(events, std::vector<int>{French});
    EXPECT_EQ(siLL.language(), French);
    EXPECT_EQ(siLL.text("SID_CLOSE"), "Fermer");
    EXPECT_EQ(siLL.text("SID_UNKNOWN"), "");
}

TEST(Translator, JoiningInFrenchTranslatesAtOnce)
{
    Dispatcher dispatcher;
    dispatcher.setLanguage(French);
    std::vector<int> events;
    {
        // Joining while French is active calls the handler at once with French.
        Translator siLL(dispatcher, windowTable, [&](int language) { events.push_back(language); });
        EXPECT_EQ(events, std::vector<int>{French});
        dispatcher.setLanguage(English);
        EXPECT_EQ(events, (std::vector<int>{French, English}));
    }
    dispatcher.setLanguage(French); // the translator has left
    EXPECT_EQ(events, (std::vector<int>{French, English}));

    // The handler is optional; text() follows the dispatcher, which is still in French.
    const Translator withoutHandler(dispatcher, windowTable);
    EXPECT_EQ(withoutHandler.text("SID_DATA"), "Données");
}

} // namespace

// This test lies outside the anonymous namespace, so it names translation's members in full.
TEST(TranslationText, FileErrorsAndTheirMessageInBothLanguages)
{
    struct Case {
        std::errc error;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {std::errc::no_space_on_device, "No space left on device", "Plus d'espace disponible sur le périphérique"},
        {std::errc::file_too_large, "File too large", "Fichier trop volumineux"},
        {std::errc::permission_denied, "Permission denied", "Permission refusée"},
        {std::errc::no_such_file_or_directory, "No such file or directory", "Aucun fichier ou dossier de ce nom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const std::error_code code = std::make_error_code(c.error);
        EXPECT_EQ(translation::systemErrorText(code, translation::English), c.english);
        EXPECT_EQ(translation::systemErrorText(code, translation::French), c.french);
    }
    // Any other error in the system's own words.
    const std::error_code other = std::make_error_code(std::errc::bad_address);
    // bad_address has no text of its own, so the French text equals error_code::message().
    EXPECT_EQ(translation::systemErrorText(other, translation::French), other.message());

    // The French form puts a space before the colon, the English one none.
    EXPECT_EQ(translation::cannotWriteText("/d/a.pdf", "Fichier trop volumineux", translation::French),
              "Impossible d'écrire \"/d/a.pdf\" : Fichier trop volumineux");
    EXPECT_EQ(translation::cannotWriteText("/d/a.pdf", "File too large", translation::English),
              "Cannot write \"/d/a.pdf\": File too large");
    EXPECT_EQ(translation::decimalSeparator(translation::English), ".");
    EXPECT_EQ(translation::decimalSeparator(translation::French), ",");
}
