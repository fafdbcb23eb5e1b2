/*
 * Checks which of the offered languages is chosen for a user. A User describes the system, Choice
 * turns it into the platform functions that CKLanguageChoice asks, and the table runs one choice
 * per row. The order it pins down is the request, the stored product language if allowed, the
 * interface language, the locale, 2057 and at last an installed locale. The last test uses the
 * real registry instead.
 */
#include "KLanguageChoice.h"
#include "KRegistry.h"
#include <gtest/gtest.h>

namespace
{
using Codes = std::vector<std::wstring>;

// The system as the choice sees it; by default a British English user, 2057. An empty
// productLanguage means that there is no registry value, which is not the same as a value of 0.
struct User
{
    LANGID uiLanguage = 2057;
    LCID locale = 2057;
    std::optional<DWORD> productLanguage;
    std::vector<LCID> installed;
};

// The functions hold copies of the user, so the choice does not depend on the argument's lifetime.
// The counter is held by pointer and must outlive the choice.
CKLanguageChoice Choice(const User& user, int* registryReads = nullptr)
{
    CKLanguageChoice::Platform p;
    p.userUILanguage = [user] { return user.uiLanguage; };
    p.userLocale = [user] { return user.locale; };
    p.isLocaleInstalled = [user](LCID id) {
        for (LCID i : user.installed)
            if (i == id)
                return true;
        return false;
    };
    p.productLanguage = [user, registryReads] {
        if (registryReads)
            ++*registryReads;
        return user.productLanguage;
    };
    return CKLanguageChoice(p);
}

// One row: the user, the languages on offer in their order, the request (0 for none), whether the
// registry value may be used, and the code expected, which is empty if nothing fits.
struct Case
{
    const char* what;
    User user;
    Codes candidates;
    uint32_t requested;
    bool registryAllowed;
    std::wstring expected;
};
} // namespace

TEST(ChooseLanguage, Table)
{
    const User english;
    User spanishUser;
    spanishUser.uiLanguage = spanishUser.locale = 0x0C0A; // Spanish, modern sort
    User mexican;
    mexican.uiLanguage = mexican.locale = 2058;
    User stored = english;
    stored.productLanguage = 1031;
    User storedZero = english;
    storedZero.productLanguage = 0;
    User chineseStroke;
    chineseStroke.uiLanguage = 2052;
    // The id is 0x20804: language 0x0804 with sort order 2 above it. Comparing the whole number
    // with 2052 would fail, so the sort bits have to be left out.
    chineseStroke.locale = MAKELCID(2052, SORT_CHINESE_PRC); // sort bits 16-19 set
    User germanPhoneBook;
    // Interface language and locale differ here on purpose. English is not on offer in the row
    // that uses this user, so German can only come from the locale.
    germanPhoneBook.uiLanguage = 1033;
    germanPhoneBook.locale = MAKELCID(1031, SORT_GERMAN_PHONE_BOOK);
    User japanese;
    japanese.uiLanguage = japanese.locale = 1041;
    // Japanese itself is offered in no row. With en-us on offer, 2057 finds it by its two letters;
    // without any English the installed 1049 leads to ru.
    japanese.installed = {1041, 1049};
    User filipinoless;
    // No locale is installed for this user, so tl can be chosen only because Filipino is accepted
    // without asking isLocaleInstalled.
    filipinoless.uiLanguage = filipinoless.locale = 1041;

    const Case cases[] = {
        {"empty list", english, {}, 0, true, L"en-uk"},
        {"empty list despite a request", english, {}, 1031, false, L"en-uk"},
        {"user language exactly", english, {L"de", L"en-uk"}, 0, false, L"en-uk"},
        {"case does not matter", english, {L"DE", L"EN-UK"}, 0, false, L"EN-UK"},
        {"request first", english, {L"en-uk", L"de"}, 1031, false, L"de"},
        {"any Spanish locale is es-es", spanishUser, {L"es-mx", L"es-es", L"en-uk"}, 0, false, L"es-es"},
        {"es-mx stays es-mx", mexican, {L"es-es", L"es-mx"}, 0, false, L"es-mx"},
        {"pt-br picks pt-pt by two letters", english, {L"en-uk", L"pt-pt"}, 1046, false, L"pt-pt"},
        {"registry value when allowed", stored, {L"en-uk", L"de"}, 0, true, L"de"},
        {"registry value not read when not allowed", stored, {L"de", L"en-uk"}, 0, false, L"en-uk"},
        {"request beats the registry", stored, {L"en-uk", L"de", L"fi"}, 1035, true, L"fi"},
        {"registry value 0 falls to the user", storedZero, {L"de", L"en-uk"}, 0, true, L"en-uk"},
        {"registry absent: the user's language", english, {L"de", L"en-uk"}, 0, true, L"en-uk"},
        {"request with sort bits",
         english,
         {L"en-uk", L"de"},
         MAKELCID(1031, SORT_GERMAN_PHONE_BOOK),
         false,
         L"de"},
        {"sort order of the locale does not change the language",
         chineseStroke,
         {L"zh-tw", L"zh-cn"},
         0,
         false,
         L"zh-cn"},
        {"user locale after the interface language", germanPhoneBook, {L"fi", L"de"}, 0, false, L"de"},
        {"2057 last", japanese, {L"fr-fr", L"en-us"}, 0, false, L"en-us"},
        {"an installed locale", japanese, {L"fr-fr", L"ru", L"pl"}, 0, false, L"ru"},
        {"Filipino counts as installed", filipinoless, {L"fr-fr", L"tl"}, 0, false, L"tl"},
        {"nothing fits", filipinoless, {L"fr-fr", L"xx"}, 0, false, L""},
        {"an unknown request is passed over", english, {L"de", L"en-uk"}, 0x7F7F, false, L"en-uk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Choice(c.user).ChooseLanguage(c.candidates, c.requested, c.registryAllowed), c.expected);
    }
}

TEST(ChooseLanguage, RegistryIsReadOnlyWithoutRequestAndWhenAllowed)
{
    User user;
    user.productLanguage = 1031;
    int reads = 0;
    Choice(user, &reads).ChooseLanguage({L"de"}, 0, false);
    // The request fits none of the candidates, and the stored value is still not read: any request
    // other than 0 keeps the registry out.
    Choice(user, &reads).ChooseLanguage({L"de"}, 2057, true);
    EXPECT_EQ(reads, 0);
    Choice(user, &reads).ChooseLanguage({L"de"}, 0, true);
    EXPECT_EQ(reads, 1);
}

TEST(ChooseLanguage, CombinedIdCarriesTheLocaleSortBits)
{
    User user;
    user.uiLanguage = 1033;
    user.locale = MAKELCID(1031, SORT_GERMAN_PHONE_BOOK);
    // The low 16 bits are the interface language, 1033 or 0x0409. The sort order, 1 for the German
    // phone book, comes from the locale and sits at bit 16, which gives 0x10409.
    EXPECT_EQ(Choice(user).GetCombinedId(), 0x10409u);
}

TEST(ChooseLanguage, ProductLanguageComesFromTheLauncherKey)
{
    // A value left on the machine would spoil the first check, which needs it to be absent.
    CKRegistry::Delete(CKLanguageChoice::LauncherKey, std::wstring(L"ProductLanguage"));
    CKLanguageChoice::Platform system = CKLanguageChoice::SystemPlatform();
    EXPECT_FALSE(system.productLanguage().has_value());
    CKRegistry::SetValue(CKLanguageChoice::LauncherKey, L"ProductLanguage", DWORD(1036));
    // The same platform object sees the value written after it was made, so the registry is read
    // at the call and not when the object is built.
    EXPECT_EQ(system.productLanguage(), std::optional<DWORD>(1036));

    // With no request the stored language wins over the user's.
    CKLanguageChoice::Platform p = system;
    // Only the registry function stays real. The user's language is fixed so that the result does
    // not depend on the machine; en-uk fits it and is offered first, yet the stored 1036 leads to
    // fr-fr.
    p.userUILanguage = [] { return LANGID(2057); };
    p.userLocale = [] { return LCID(2057); };
    EXPECT_EQ(CKLanguageChoice(p).ChooseLanguage({L"en-uk", L"fr-fr"}, 0, true), L"fr-fr");
    CKRegistry::Delete(CKLanguageChoice::LauncherKey, std::wstring(L"ProductLanguage"));
}
