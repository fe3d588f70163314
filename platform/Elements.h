#pragma once
// The window's elements as the upgrade logic sees them: plain state (visible, text,
// colour, position, rows) that a front end mirrors. Every change is reported to the
// element's observer, which the window, the console front end or a test installs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct Colour {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const Colour&) const = default;
};

inline constexpr Colour kWindowText{0, 0, 0};
inline constexpr Colour kYellow{255, 255, 0};

enum class Property { Visible, Text, FontColour, Position, Items };

class Element {
public:
    Element(std::string name, bool visible) : name_(std::move(name)), visible_(visible) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element() = default;

    const std::string& Name() const { return name_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { Update(visible_, visible, Property::Visible); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // Called after every change with the property that changed.
    std::function<void(const Element&, Property)> Changed;

protected:
    template <typename T>
    void Update(T& field, T value, Property property)
    {
        if (field == value) return;
        field = std::move(value);
        if (Changed) Changed(*this, property);
    }

private:
    std::string name_;
    bool visible_;
};

// A picture (the RUNNING, DONE/NEW and ERROR pictures, the lamp).
using Picture = Element;

// A label, the file-name field or the status line: an element with one text.
class TextElement : public Element {
public:
    TextElement(std::string name, bool visible, std::string text = {})
        : Element(std::move(name), visible), text_(std::move(text))
    {
    }
    const std::string& Text() const { return text_; }
    // The whole of what the text says in short, when it does (the reason a file was
    // refused, for the status line's tooltip); empty otherwise. Set with the text, and
    // told as one change of the text.
    const std::string& Detail() const { return detail_; }
    void SetText(std::string text, std::string detail = {})
    {
        if (text == text_ && detail == detail_) return;
        detail_ = std::move(detail);
        text_ = std::move(text);
        if (Changed) Changed(*this, Property::Text);
    }

private:
    std::string text_;
    std::string detail_;
};

// A push button: a caption whose font colour can change.
class ButtonElement : public TextElement {
public:
    using TextElement::TextElement;
    Colour FontColour() const { return fontColour_; }
    void SetFontColour(Colour colour) { Update(fontColour_, colour, Property::FontColour); }

private:
    Colour fontColour_ = kWindowText;
};

// The progress bar, 0 to 1000.
class ProgressElement : public Element {
public:
    using Element::Element;
    int Position() const { return position_; }
    void SetPosition(int position) { Update(position_, position, Property::Position); }

private:
    int position_ = 0;
};

// The hidden list of detected port names.
class ListElement : public Element {
public:
    using Element::Element;
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items) { Update(items_, std::move(items), Property::Items); }

private:
    std::vector<std::string> items_;
};

}  // namespace quillon
