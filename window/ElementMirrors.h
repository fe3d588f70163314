#pragma once
// What a window keeps of the logic's elements it shows: for each, what to do when one of
// its properties changes, called at once for every property (the element's state now)
// and then at every change, until the window goes (the observers are taken away then).
#include <functional>
#include <vector>

#include "platform/Elements.h"

namespace quillon {

class ElementMirrors {
public:
    ElementMirrors() = default;
    ElementMirrors(const ElementMirrors&) = delete;
    ElementMirrors& operator=(const ElementMirrors&) = delete;
    ~ElementMirrors()
    {
        for (Element* element : mirrored_) element->Changed = nullptr;
    }

    void Mirror(Element& element, std::function<void(Property)> mirrorProperty)
    {
        for (Property property : {Property::Visible, Property::Text, Property::FontColour, Property::Position})
            mirrorProperty(property);
        element.Changed = [mirror = std::move(mirrorProperty)](const Element&, Property property) { mirror(property); };
        mirrored_.push_back(&element);
    }

    // The element's visibility alone, on a control of the toolkit's that `showOrHide`
    // shows or hides: a picture's.
    template <typename Control, typename ShowOrHide>
    void MirrorVisibility(Element& element, Control control, ShowOrHide showOrHide)
    {
        Mirror(element, [&element, control, showOrHide](Property property) {
            if (property == Property::Visible) showOrHide(control, element.Visible());
        });
    }

private:
    std::vector<Element*> mirrored_;
};

}  // namespace quillon
