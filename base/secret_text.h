#pragma once
// Text that holds the database password: overwritten before its memory goes back, so that a
// later allocation, a core file or a swapped page does not show it.

#include <cstddef>
#include <string>

namespace nuvro {

// Overwrites size bytes at bytes with zeros, by writes the compiler may not drop.
void WipeBytes(char* bytes, std::size_t size);
// Overwrites every byte of text with zeros, keeping its size.
inline void WipeText(std::string& text) {
    WipeBytes(text.data(), text.size());
}

// A std::string that is wiped when it is destroyed or replaced.
class TSecretText {
public:
    TSecretText() = default;
    explicit TSecretText(std::string text) : text_(std::move(text)) {}
    ~TSecretText() { WipeText(text_); }
    TSecretText(const TSecretText&) = delete;
    TSecretText& operator=(const TSecretText&) = delete;
    // A move copies and wipes: a short text lives inside the string itself, and a plain move
    // would leave its bytes behind in the one moved from.
    TSecretText(TSecretText&& other) noexcept : text_(other.text_) { WipeText(other.text_); }
    TSecretText& operator=(TSecretText&& other) noexcept {
        if (this != &other) {
            WipeText(text_);
            text_ = other.text_;
            WipeText(other.text_);
        }
        return *this;
    }
    TSecretText& operator=(std::string text) {
        WipeText(text_);
        text_ = std::move(text);
        return *this;
    }

    const std::string& Get() const { return text_; }
    bool Empty() const { return text_.empty(); }

private:
    std::string text_;
};

} // namespace nuvro
