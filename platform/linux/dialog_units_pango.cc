// Base units measured from the dialog font with Pango.
#include <pango/pango.h>

#include "platform/linux/dialog_units.h"

namespace platform {

BaseUnits MeasureBaseUnits(PangoContext* context, const PangoFontDescription* font) {
  if (!context) return kFallbackBaseUnits;
  // The context keeps ownership of its own description, so it is not freed here.
  if (!font) font = pango_context_get_font_description(context);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  pango_layout_set_font_description(layout, font);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
  // Ascent and descent are in Pango units and are added before rounding up once: 11.3 px and 3.2
  // px give 15, where rounding each first would give 16.
  const int height =
      PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  return BaseUnitsFromFont(logical.width, height);
}

}  // namespace platform
