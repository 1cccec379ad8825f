/*
 * Draws an open select list into a cairo image and turns the client's pointer, wheel and key input
 * into scrolling, a highlight or a choice. WebKit's "show-option-menu" signal creates the object,
 * which copies the menu's labels and hands matching rows to list_, the part that decides geometry,
 * scrolling and highlight. Input handlers ask list_ to change and repaint when it reports that
 * something did. Choosing and cancelling both close WebKit's menu, and the handler of its "close"
 * signal hides the popup and destroys the object.
 */
#include "engine/webkit/offscreen_menu.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

constexpr int kRowHeight = OffscreenMenuList::kRowHeight;
constexpr int kBorder = OffscreenMenuList::kBorder;
constexpr int kPadding = 8;  // left and right of a label

// Labels and typed letters compared without case, as a native list does.
std::string Folded(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // Case folding can change a string's length, so labels and typed letters must both pass through
  // here before their bytes are compared.
  gchar* folded = g_utf8_casefold(text, -1);
  std::string out = folded ? folded : "";
  g_free(folded);
  return out;
}

PangoFontDescription* RowFont(bool bold) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return font;
}

}  // namespace

OffscreenMenu::OffscreenMenu(WebKitBrowser* browser, WebKitOptionMenu* menu, const GdkRectangle& anchor,
                             int view_width, int view_height)
    : browser_(browser), menu_(WEBKIT_OPTION_MENU(g_object_ref(menu))), list_({}, -1) {
  guint n = webkit_option_menu_get_n_items(menu);
  std::vector<ListRow> rows;
  rows.reserve(n);
  items_.reserve(n);
  int selected = -1;
  // Every label is measured: the list is as wide as its widest one.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  int widest = 0;
  for (guint i = 0; i < n; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
    const char* label = webkit_option_menu_item_get_label(item);
    items_.push_back({label ? label : "", webkit_option_menu_item_is_enabled(item) != FALSE,
                      webkit_option_menu_item_is_group_label(item) != FALSE,
                      webkit_option_menu_item_is_group_child(item) != FALSE});
    const Item& added = items_.back();
    // Row i, items_[i] and WebKit's item i are the same option, so an item that cannot be chosen
    // still gets a row and is only marked unselectable.
    rows.push_back({Folded(added.label.c_str()), added.enabled && !added.group_label});
    if (webkit_option_menu_item_is_selected(item)) selected = static_cast<int>(i);
    pango_layout_set_text(layout, added.label.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    widest = std::max(widest, w + (added.group_child ? kPadding : 0));
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  list_ = OffscreenMenuList(std::move(rows), selected);
  // A widest label of 100 pixels asks for 100 + 24 + 2 = 126; Place adds the scroll bar's width
  // itself. It must follow the assignment above, which would otherwise overwrite the rectangle and
  // scroll position it sets.
  list_.Place({anchor.x, anchor.y, anchor.width, anchor.height}, widest + 3 * kPadding + 2 * kBorder, view_width,
              view_height);
}

OffscreenMenu::~OffscreenMenu() {
  if (pixels_) cairo_surface_destroy(pixels_);
  // The "close" handler was connected with the browser as its data. The menu can outlive this
  // object, and a late "close" would then drop whichever list the browser has open by that time.
  g_signal_handlers_disconnect_by_data(menu_, browser_);
  g_object_unref(menu_);
}

void OffscreenMenu::Show() {
  CefRefPtr<CefRenderHandler> render = browser_->client()->GetRenderHandler();
  if (!render) return;
  render->OnPopupShow(browser_, true);
  render->OnPopupSize(browser_, list_.rect());
  Repaint();
}

void OffscreenMenu::Repaint() {
  CefRefPtr<CefRenderHandler> render = browser_->client()->GetRenderHandler();
  const CefRect rect = list_.rect();
  if (!render || rect.width <= 0 || rect.height <= 0) return;
  if (pixels_ && (cairo_image_surface_get_width(pixels_) != rect.width ||
                  cairo_image_surface_get_height(pixels_) != rect.height)) {
    cairo_surface_destroy(pixels_);
    pixels_ = nullptr;
  }
  if (!pixels_) pixels_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
  cairo_t* cr = cairo_create(pixels_);
  // Image coordinates: the list's top left is (0, 0).
  cairo_translate(cr, -rect.x, -rect.y);
  // A grey frame around a white list; the highlighted row in blue.
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  const CefRect area = list_.RowsArea();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, rect.x + kBorder, rect.y + kBorder, rect.width - 2 * kBorder, rect.height - 2 * kBorder);
  cairo_fill(cr);
  if (list_.scrolls()) {
    CefRect track = list_.ScrollbarTrack();
    CefRect thumb = list_.ScrollbarThumb();
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
    cairo_rectangle(cr, track.x, track.y, track.width, track.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    // The thumb is painted smaller than its rectangle, 8 pixels wide in a 12 pixel bar, while
    // presses are tested against the full rectangle.
    cairo_rectangle(cr, thumb.x + 2, thumb.y + 1, thumb.width - 4, thumb.height - 2);
    cairo_fill(cr);
  }
  // Only the rows in sight are drawn, clipped to the rows' area.
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_clip(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  const int highlighted = list_.highlighted();
  for (int i = list_.FirstVisibleRow(), last = list_.LastVisibleRow(); i >= 0 && i <= last; ++i) {
    const Item& item = items_[i];
    // The first row may start above the area: with area.y 101 and a scroll of 30, row 1 gets 101 -
    // 30 + 22 = 93, and the clip hides its upper 8 pixels.
    const int top = area.y - list_.scroll() + i * kRowHeight;
    const bool lit = i == highlighted;
    if (lit) {
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.85);
      cairo_rectangle(cr, area.x, top, area.width, kRowHeight);
      cairo_fill(cr);
    }
    pango_layout_set_text(layout, item.label.c_str(), -1);
    PangoFontDescription* font = RowFont(item.group_label);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    if (lit) cairo_set_source_rgb(cr, 1, 1, 1);
    else if (!item.enabled) cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    else cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, area.x + kPadding + (item.group_child ? kPadding : 0), top + (kRowHeight - h) / 2);
    pango_cairo_show_layout(cr, layout);
  }
  g_object_unref(layout);
  cairo_restore(cr);
  cairo_destroy(cr);
  // Drawing must be finished before the pixels are read directly. The dirty rectangle handed over
  // is in image coordinates, not the view's.
  cairo_surface_flush(pixels_);
  render->OnPaint(browser_, PET_POPUP, {{0, 0, rect.width, rect.height}}, cairo_image_surface_get_data(pixels_),
                  rect.width, rect.height);
}

// During a thumb drag every move is taken, even outside the list, so the drag survives a straying
// pointer. Otherwise a move over an unselectable row or the scroll bar keeps the old highlight,
// because Highlight refuses such an index.
bool OffscreenMenu::HandleMove(int x, int y) {
  if (dragging_thumb_) {
    if (list_.DragThumbTo(y - grip_)) Repaint();
    return true;
  }
  if (!list_.Contains(x, y)) return false;
  pointer_x_ = x;
  pointer_y_ = y;
  if (list_.Highlight(list_.RowAt(x, y))) Repaint();
  return true;
}

bool OffscreenMenu::HandleClick(int x, int y, bool up) {
  // Tested before Contains, since a drag may be released outside the list and must end there too.
  if (up && dragging_thumb_) {
    dragging_thumb_ = false;
    return true;
  }
  if (!list_.Contains(x, y)) {
    // A press elsewhere closes the list and goes on to the page.
    if (!up) Cancel();
    return false;
  }
  if (!up) {
    pressed_in_list_ = true;
    if (list_.OverScrollbar(x, y)) {
      CefRect thumb = list_.ScrollbarThumb();
      if (y >= thumb.y && y < thumb.y + thumb.height) {
        dragging_thumb_ = true;
        // Keeps the thumb from jumping to the pointer: with its top at 40 and a press at 46 the
        // grip is 6, so a move to 60 asks for a top of 54.
        grip_ = y - thumb.y;
      } else if (list_.ScrollBy((y < thumb.y ? -1 : 1) * list_.RowsArea().height)) {
        Repaint();
      }
      // The release that follows a press on the scroll bar must not choose a row.
      pressed_in_list_ = false;
    }
    return true;
  }
  // A release chooses the row under it, when the press was on the rows too.
  if (pressed_in_list_) Choose(list_.RowAt(x, y));
  pressed_in_list_ = false;
  return true;
}

bool OffscreenMenu::HandleWheel(int x, int y, int delta_y) {
  // Over the list the wheel is taken even when nothing can scroll further, so the page does not
  // scroll beneath it.
  if (!list_.Contains(x, y)) return false;
  if (list_.Wheel(delta_y)) {
    // The row now under the pointer is the one lit, as when it moves.
    list_.Highlight(list_.RowAt(x, y));
    Repaint();
  }
  return true;
}

// Serves keys and typed letters only; hovering is not reported to the page. Selecting an item is
// not yet choosing it, which takes the activation in Choose. changed is also true when just the
// scroll position moved, so the same option may be reported again.
void OffscreenMenu::KeyMoved(bool changed) {
  if (!changed) return;
  if (list_.highlighted() >= 0) webkit_option_menu_select_item(menu_, static_cast<guint>(list_.highlighted()));
  Repaint();
}

bool OffscreenMenu::HandleKey(int code) {
  switch (code) {
    case VK_ESCAPE:
      Cancel();
      return true;
    case VK_RETURN:
      // Return with nothing highlighted closes the list as Escape does.
      if (list_.highlighted() >= 0) Choose(list_.highlighted());
      else Cancel();
      return true;
    case VK_UP:
      KeyMoved(list_.Step(-1));
      return true;
    case VK_DOWN:
      KeyMoved(list_.Step(1));
      return true;
    case VK_PRIOR:
      KeyMoved(list_.Page(-1));
      return true;
    case VK_NEXT:
      KeyMoved(list_.Page(1));
      return true;
    case VK_HOME:
      KeyMoved(list_.Home());
      return true;
    case VK_END:
      KeyMoved(list_.End());
      return true;
    default:
      return true;  // the page does not type while its list is open
  }
}

bool OffscreenMenu::HandleCharacter(uint32_t character) {
  // g_unichar_to_utf8 writes at most 6 bytes and no terminating null; the zeroed buffer supplies
  // it.
  gchar utf8[8] = {};
  if (character < 0x20 || character == 0x7F || !g_unichar_validate(character)) return true;
  g_unichar_to_utf8(character, utf8);
  // Microseconds become the milliseconds TypeAhead counts in. A monotonic clock does not step
  // back, which its unsigned subtraction relies on.
  KeyMoved(list_.TypeAhead(Folded(utf8), static_cast<uint64_t>(g_get_monotonic_time() / 1000)));
  return true;
}

void OffscreenMenu::Choose(int index) {
  // RowAt's -1 ends here. A click on a disabled option or a group's label is dropped below, and
  // the list stays open.
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  if (!items_[index].enabled || items_[index].group_label) return;
  // The list is closed by hand after the choice; "close" then ends this object.
  auto* menu = WEBKIT_OPTION_MENU(g_object_ref(menu_));
  webkit_option_menu_activate_item(menu, static_cast<guint>(index));
  webkit_option_menu_close(menu);
  g_object_unref(menu);
}

void OffscreenMenu::Cancel() {
  // "close" ends this object; the menu lives until the call returns.
  auto* menu = WEBKIT_OPTION_MENU(g_object_ref(menu_));
  webkit_option_menu_close(menu);
  g_object_unref(menu);
}

namespace {

void OnMenuClosed(WebKitOptionMenu*, WebKitBrowser* browser) {
  OffscreenMenu* menu = OffscreenMenuOf(browser);
  if (!menu) return;
  if (CefRefPtr<CefRenderHandler> render = browser->client()->GetRenderHandler()) render->OnPopupShow(browser, false);
  SetOffscreenMenu(browser, nullptr);
}

gboolean OnShowOptionMenu(WebKitWebView* view, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle* rectangle,
                          WebKitBrowser* browser) {
  // An earlier list is closed first, so that its WebKit menu is told and the client sees it hidden
  // before the new one shows.
  if (OffscreenMenu* open = OffscreenMenuOf(browser)) open->Cancel();
  GtkWidget* widget = GTK_WIDGET(view);
  auto list = std::make_unique<OffscreenMenu>(browser, menu, *rectangle, gtk_widget_get_allocated_width(widget),
                                              gtk_widget_get_allocated_height(widget));
  OffscreenMenu* shown = list.get();
  // Stored before Show, so that a client asking for a popup repaint from within OnPopupShow
  // already finds the list.
  SetOffscreenMenu(browser, std::move(list));
  g_signal_connect(menu, "close", G_CALLBACK(OnMenuClosed), browser);
  shown->Show();
  // TRUE tells WebKit the request is handled, so it shows no menu of its own.
  return TRUE;
}

}  // namespace

void ConnectOffscreenMenu(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "show-option-menu", G_CALLBACK(OnShowOptionMenu), browser);
}

}  // namespace quorvel::webkit
