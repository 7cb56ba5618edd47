// A word list's range of words taken where they lie in a text: split among threads, every word
// found again in order and out of order, its numbers read, and a range that holds anything but
// words and blanks refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <reze/MArgList.h>

namespace {

// A text of `count` words (numbers of one to ten digits, negative ones, words that are no number)
// between runs of one to three blanks of every kind, with blanks at both ends; and its words.
std::shared_ptr<std::string> wordsText(size_t count, std::vector<std::string>& words) {
    std::mt19937 random(7);
    const char blanks[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    auto text = std::make_shared<std::string>("  ");
    for (size_t i = 0; i < count; ++i) {
        std::string w;
        switch (random() % 8) {
        case 0: w = "-" + std::to_string(random() % 100000); break;
        case 1: w = std::to_string(1000000000ull + random() % 1000000000ull); break;   // ten digits
        case 2: w = "x" + std::to_string(random() % 10); break;
        case 3: w = "1e" + std::to_string(random() % 3); break;
        default: w = std::to_string(random() % 256); break;
        }
        words.push_back(w);
        *text += w;
        for (unsigned b = 1 + random() % 3; b; --b) *text += blanks[random() % 6];
    }
    return text;
}

MArgList rangeOf(const std::shared_ptr<std::string>& text) {
    MArgList list;
    EXPECT_TRUE(list.addWordsIn(text, text->data(), text->data() + text->size()));
    return list;
}

}  // namespace

// Megabytes of words (split among threads, words across every part's edge): each word in order,
// one in 31 backwards, and all from a few threads at once (each keeps its own place); whole
// numbers of up to nine digits read as such, anything else as a number in general or refused.
TEST(WordRange, EveryWordIsFoundInAnyOrderAndOnAnyThread) {
    std::vector<std::string> words;
    const auto text = wordsText(700000, words);
    ASSERT_GT(text->size(), size_t(3) << 20);
    const MArgList list = rangeOf(text);
    ASSERT_EQ(words.size(), list.length());
    auto check = [&](unsigned int i) {
        MStatus st;
        const int v = list.asInt(i, &st);
        const std::string& w = words[i];
        char* end = nullptr;
        const double d = std::strtod(w.c_str(), &end);
        const bool number = *end == 0 && d == double(int(d));
        if (number != bool(st) || (number && v != int(d)) || list.asString(i).asChar() != w) {
            ADD_FAILURE() << "word " << i << " '" << w << "': " << v << " " << bool(st) << " '"
                          << list.asString(i).asChar() << "'";
            return false;
        }
        return true;
    };
    for (unsigned int i = 0; i < list.length(); ++i)
        if (!check(i)) break;
    for (unsigned int i = list.length(); i-- > 0; i -= i > 30 ? 30 : i)
        if (!check(i)) break;
    // A copy shares the range; threads read their own stretches of it, interleaved.
    const MArgList copy = list;
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (unsigned int i = t; i < copy.length(); i += 4)
                wrong[t] += copy.asString(i).asChar() != words[i] || copy.asInt(i) != list.asInt(i);
        });
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(copy.words(), words);
    // Ranges a little shorter move the parts' edges across words and blanks: every word is
    // counted once, the last one cut where the range ends.
    const char* t = text->data();
    const size_t count = words.size();
    for (size_t cut = 1; cut < 20; cut += 3) {
        const size_t size = text->size() - cut;
        // Words whose start lies past the range's end are not counted.
        size_t past = 0;
        for (size_t i = size; i < text->size(); ++i) past += t[i] > ' ' && t[i - 1] <= ' ';
        size_t from = size;
        while (from > 0 && t[from - 1] <= ' ') --from;
        size_t start = from;
        while (start > 0 && t[start - 1] > ' ') --start;
        const std::string last(t + start, from - start);
        MArgList shorter;
        ASSERT_TRUE(shorter.addWordsIn(text, text->data(), text->data() + size));
        ASSERT_EQ(count - past, shorter.length()) << cut;
        EXPECT_EQ(last, shorter.asString(shorter.length() - 1).asChar()) << cut;
    }
}

// Words added one by one before and after a range keep their order; a second range after a first
// too; a range of blanks adds nothing.
TEST(WordRange, RangesAndSingleWordsKeepTheirOrder) {
    auto text = std::make_shared<std::string>(" 12 -7\tabc\n 300 ");
    MArgList list;
    list.addArg(MString("first"));
    ASSERT_TRUE(list.addWordsIn(text, text->data(), text->data() + text->size()));
    ASSERT_TRUE(list.addWordsIn(text, text->data() + 7, text->data() + 10));   // "abc"
    list.addArg(5);
    ASSERT_TRUE(list.addWordsIn(text, text->data(), text->data() + 1));
    EXPECT_EQ(list.words(), (std::vector<std::string>{"first", "12", "-7", "abc", "300", "abc", "5"}));
    MStatus st;
    EXPECT_EQ(-7, list.asInt(2, &st));
    EXPECT_TRUE(st);
    list.asInt(3, &st);
    EXPECT_FALSE(st);
    EXPECT_EQ(5, list.asInt(6, &st));
    EXPECT_TRUE(st);
}

// Words of ten digits or more are whole numbers an int may not hold: read in general, never summed
// past an int by the digit loop (the sanitizer build stops at such a sum).
TEST(WordRange, LongDigitRunsAreReadInGeneral) {
    auto text = std::make_shared<std::string>(
        "2147483647 2147483648 -2147483648 -2147483649 12345678901 99999999999999999999 999999999 0000000000007");
    const MArgList list = rangeOf(text);
    const struct {
        bool ok;
        int value;
    } want[] = {{true, 2147483647}, {false, 0}, {true, -2147483647 - 1}, {false, 0},
                {false, 0},         {false, 0}, {true, 999999999},        {true, 7}};
    ASSERT_EQ(list.length(), sizeof want / sizeof want[0]);
    for (unsigned int i = 0; i < list.length(); ++i) {
        MStatus st;
        const int v = list.asInt(i, &st);
        EXPECT_EQ(bool(st), want[i].ok) << i;
        if (want[i].ok) EXPECT_EQ(v, want[i].value) << i;
    }
}

// What a range of plain words cannot hold sends it back to the caller, the list unchanged.
TEST(WordRange, ARangeWithMoreThanWordsAndBlanksIsRefused) {
    for (const std::string& bad : {std::string("1 \"2\" 3"), std::string("1 // 2"), std::string("1/2"),
                                   std::string("1 ; 2"), std::string("1 \x01 2"), std::string("1 \0 2", 5)}) {
        auto text = std::make_shared<std::string>(bad);
        MArgList list;
        list.addArg(MString("kept"));
        EXPECT_FALSE(list.addWordsIn(text, text->data(), text->data() + text->size())) << bad;
        EXPECT_EQ(list.words(), std::vector<std::string>{"kept"}) << bad;
    }
}

// Words read as bytes in bulk, from words of their own and a range alike, stop at the first word
// that is no decimal number of one to three digits up to 255: "007" is 7; "256", "0255", "-1",
// "12a", "1e2" and a word of other characters stop it. Every start (the range's last words too,
// where fewer than four characters are left) and several threads at once give what the words
// say, and the word stopped at reads on as any other.
TEST(WordRange, PlainBytesAreReadInBulkUpToTheFirstOtherWord) {
    std::mt19937 random(11);
    const char blanks[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    const std::vector<std::string> others = {"256", "999", "0255", "1000", "-1", "-0", "12a", "1e2", "x", "\xc3\xa9"};
    std::vector<std::string> words = {"4", "300", "017"};   // words of their own first
    auto text = std::make_shared<std::string>(" ");
    for (size_t i = 0; i < 300000; ++i) {
        std::string w;
        const unsigned kind = random() % 1000;
        if (kind < 3) w = others[random() % others.size()];
        else if (kind < 6) w = "00" + std::to_string(random() % 10);
        else if (kind < 9) w = "0" + std::to_string(random() % 100);
        else w = std::to_string(random() % 256);
        words.push_back(w);
        *text += w;
        for (unsigned b = random() % 16 ? 1 : 2; b; --b) *text += blanks[random() % 6];
    }
    words.push_back("25");
    *text += "25";   // the range ends in a word
    MArgList list;
    for (size_t i = 0; i < 3; ++i) list.addArg(MString(words[i]));
    ASSERT_TRUE(list.addWordsIn(text, text->data(), text->data() + text->size()));
    ASSERT_EQ(words.size(), list.length());
    auto plain = [&](size_t i, int& v) {
        const std::string& w = words[i];
        if (w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::stoi(w);
        return v <= 255;
    };
    auto check = [&](unsigned int index, unsigned int count) {
        std::vector<unsigned char> got(count + 1, 0);
        const unsigned int n = list.asBytes(index, count, got.data());
        unsigned int want = 0;
        int v = 0;
        while (want < count && index + want < words.size() && plain(index + want, v)) {
            if (got[want] != v) return ::testing::AssertionFailure() << "word " << index + want << " '" << words[index + want] << "' read as " << int(got[want]);
            ++want;
        }
        if (n != want) return ::testing::AssertionFailure() << "from " << index << ": " << n << " read, " << want << " wanted";
        if (index + n < words.size() && list.asString(index + n).asChar() != words[index + n])
            return ::testing::AssertionFailure() << "the word after " << index + n << " reads " << list.asString(index + n).asChar();
        return ::testing::AssertionSuccess();
    };
    const unsigned int length = list.length();
    for (unsigned int index = 0; index < 8; ++index) EXPECT_TRUE(check(index, length - index));
    for (unsigned int index = length - 8; index <= length; ++index) EXPECT_TRUE(check(index, length - index + 3));
    for (int trial = 0; trial < 300; ++trial) {
        const unsigned int index = random() % length, count = random() % 5000;
        EXPECT_TRUE(check(index, count));
    }
    // The whole list read a stretch at a time on four threads, each going on after every stop.
    std::vector<unsigned char> all(length, 0);
    std::vector<std::thread> readers;
    for (unsigned int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            const unsigned int b = length * t / 4, e = length * (t + 1) / 4;
            for (unsigned int i = b; i < e; ++i) {
                i += list.asBytes(i, e - i, all.data() + i);
                if (i < e) all[i] = static_cast<unsigned char>(list.asInt(i) & 0xff);
            }
        });
    for (auto& r : readers) r.join();
    size_t wrong = 0;
    for (unsigned int i = 0; i < length; ++i) {
        int v = 0;
        if (plain(i, v)) wrong += all[i] != v;
    }
    EXPECT_EQ(0u, wrong);
}
