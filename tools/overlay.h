// overlay.h - a picture of the analysis drawn over the page.
#pragma once

#include <string>

#include "model.h"

struct Pix;

namespace zefseg_tool {

// Draws the page with each region's box in the colour of its kind (blue
// horizontal text, green vertical text, orange table, magenta non-text), its
// reading-order number small and half transparent just outside a corner
// (inside the top-left corner when every corner outside is taken), and the
// text lines as thin boxes; writes it as `path` (PNG unless the extension says otherwise).  The
// picture has the page's size.  Throws ToolError.
void WriteOverlay(Pix* page, const Json& model, const std::string& path);

}  // namespace zefseg_tool
