// game/ui ChangeText: shows a random word of a word list in its text control (the
// prize message's praise word). Depends on engine/ui (Text) and RandomText.
//
// Scene data sets: `txt` (the element's own text control).
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"
#include "game/ui/RandomText.h"

class ChangeText : public engine::Component {
public:
    engine::Ref<engine::Text> txt;

    void SetRandomText(const RandomText& r);
    void SetRandomText(const std::shared_ptr<RandomText>& r) {
        if (r) SetRandomText(*r);
    }
};
