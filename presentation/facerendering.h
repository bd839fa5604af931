// Faces drawn as they ask at small sizes. A TrueType face's grid-fitting table
// names the sizes it is to be drawn without grey (thin-stroked Song faces up to
// about 18 pixels); the toolkit's font engine ignores that table and greys every
// size, so their strokes come out light. The faces that draw Han are looked at
// once and fontconfig told to draw them in full ink at those sizes.
#pragma once
#include <string>
#include <vector>

#include "platform/font.h"

namespace pres {

// The fontconfig rules drawing one face in full ink at the sizes.
std::string FullInkRules(const std::string& file, int index, const std::vector<plat::PixelSizes>& sizes);

// Looks at the faces drawing Han (at most a few hundred) and loads the rules for
// those that ask for it into the current fontconfig configuration. Once per
// process; later calls do nothing. Returns the faces given rules.
int DrawHanFacesAsTheyAsk();

}  // namespace pres
