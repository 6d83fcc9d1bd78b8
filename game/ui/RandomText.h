// game/ui RandomText: a shared list of words in English and Portuguese, and a pick of
// one at random in the current language (the praise words of the prize message).
// Lists are data assets under assets/texts/, loaded once per process through
// engine::Assets so every scene that names a list sees the same object.
// Depends on engine/core (assets, random, log) and GameVariables for the language.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RandomText {
public:
    std::vector<std::string> palavrasPortguese;
    std::vector<std::string> palavrasEnglish;
    // Where the list came from, for messages.
    std::string name;

    // One entry of the current language's list, chosen uniformly. An empty list
    // gives "" and an error naming the list, rather than stopping the frame.
    std::string GetRandomPalavra() const;

    // The shared list assets/texts/<listName>.txt. A missing or unreadable file is
    // named in one error line and gives an empty list.
    static std::shared_ptr<RandomText> Load(const std::string& listName);

    // The word-list format: "#" starts a comment line, "[english]" and "[portuguese]"
    // open a language, every other non-blank line is one entry (trimmed). Lines that
    // do not fit are reported with the source and the line number and skipped.
    static std::shared_ptr<RandomText> Parse(std::string_view text, const std::string& sourceName);
};
