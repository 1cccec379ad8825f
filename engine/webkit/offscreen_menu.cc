#include "engine/webkit/offscreen_menu.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

constexpr int kRowHeight = 22;
constexpr int kPadding = 8;  // left and right of a label
constexpr int kBorder = 1;

}  // namespace

OffscreenMenu::OffscreenMenu(WebKitBrowser* browser, WebKitOptionMenu* menu, const GdkRectangle& anchor, int,
                             int)
    : browser_(browser), menu_(WEBKIT_OPTION_MENU(g_object_ref(menu))) {
  guint n = webkit_option_menu_get_n_items(menu);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  int width = anchor.width;
  for (guint i = 0; i < n; ++i) {
    WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
    const char* label = webkit_option_menu_item_get_label(item);
    items_.push_back({label ? label : "", webkit_option_menu_item_is_enabled(item) != FALSE,
                      webkit_option_menu_item_is_group_label(item) != FALSE,
                      webkit_option_menu_item_is_group_child(item) != FALSE});
    if (webkit_option_menu_item_is_selected(item)) highlighted_ = static_cast<int>(i);
    pango_layout_set_text(layout, items_.back().label.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    width = std::max(width, w + 3 * kPadding + 2 * kBorder);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  rect_ = {anchor.x, anchor.y + anchor.height, width, static_cast<int>(n) * kRowHeight + 2 * kBorder};
}

OffscreenMenu::~OffscreenMenu() {
  if (pixels_) cairo_surface_destroy(pixels_);
  g_signal_handlers_disconnect_by_data(menu_, browser_);
  g_object_unref(menu_);
}

void OffscreenMenu::Show() {
  CefRefPtr<CefRenderHandler> render = browser_->client()->GetRenderHandler();
  if (!render) return;
  render->OnPopupShow(browser_, true);
  render->OnPopupSize(browser_, rect_);
  Repaint();
}

void OffscreenMenu::Repaint() {
  CefRefPtr<CefRenderHandler> render = browser_->client()->GetRenderHandler();
  if (!render || rect_.width <= 0 || rect_.height <= 0) return;
  if (!pixels_) pixels_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect_.width, rect_.height);
  cairo_t* cr = cairo_create(pixels_);
  // A grey frame around a white list; the highlighted row in blue.
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, kBorder, kBorder, rect_.width - 2 * kBorder, rect_.height - 2 * kBorder);
  cairo_fill(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    int top = kBorder + static_cast<int>(i) * kRowHeight;
    bool lit = static_cast<int>(i) == highlighted_ && item.enabled && !item.group_label;
    if (lit) {
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.85);
      cairo_rectangle(cr, kBorder, top, rect_.width - 2 * kBorder, kRowHeight);
      cairo_fill(cr);
    }
    pango_layout_set_text(layout, item.label.c_str(), -1);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_weight(font, item.group_label ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    if (lit) cairo_set_source_rgb(cr, 1, 1, 1);
    else if (!item.enabled) cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    else cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, kBorder + kPadding + (item.group_child ? kPadding : 0), top + (kRowHeight - h) / 2);
    pango_cairo_show_layout(cr, layout);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(pixels_);
  render->OnPaint(browser_, PET_POPUP, {{0, 0, rect_.width, rect_.height}}, cairo_image_surface_get_data(pixels_),
                  rect_.width, rect_.height);
}

bool OffscreenMenu::Contains(int x, int y) const {
  return x >= rect_.x && x < rect_.x + rect_.width && y >= rect_.y && y < rect_.y + rect_.height;
}

int OffscreenMenu::ItemAt(int x, int y) const {
  if (!Contains(x, y)) return -1;
  int row = (y - rect_.y - kBorder) / kRowHeight;
  if (row < 0 || row >= static_cast<int>(items_.size())) return -1;
  return row;
}

bool OffscreenMenu::HandleMove(int x, int y) {
  if (!Contains(x, y)) return false;
  int row = ItemAt(x, y);
  if (row >= 0 && row != highlighted_) {
    highlighted_ = row;
    Repaint();
  }
  return true;
}

bool OffscreenMenu::HandleClick(int x, int y, bool up) {
  if (!Contains(x, y)) {
    // A press elsewhere closes the list and goes on to the page.
    if (!up) Cancel();
    return false;
  }
  if (up) Choose(ItemAt(x, y));
  return true;
}

bool OffscreenMenu::HandleKey(int code) {
  switch (code) {
    case VK_ESCAPE:
      Cancel();
      return true;
    case VK_RETURN:
      if (highlighted_ >= 0) Choose(highlighted_);
      else Cancel();
      return true;
    case VK_UP:
      MoveHighlight(-1);
      return true;
    case VK_DOWN:
      MoveHighlight(1);
      return true;
    default:
      return true;  // the page does not type while its list is open
  }
}

void OffscreenMenu::MoveHighlight(int step) {
  int n = static_cast<int>(items_.size());
  for (int i = highlighted_ + step; i >= 0 && i < n; i += step) {
    if (items_[i].enabled && !items_[i].group_label) {
      highlighted_ = i;
      webkit_option_menu_select_item(menu_, static_cast<guint>(i));
      Repaint();
      return;
    }
  }
}

void OffscreenMenu::Choose(int index) {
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
  if (OffscreenMenu* open = OffscreenMenuOf(browser)) open->Cancel();
  GtkWidget* widget = GTK_WIDGET(view);
  auto list = std::make_unique<OffscreenMenu>(browser, menu, *rectangle, gtk_widget_get_allocated_width(widget),
                                              gtk_widget_get_allocated_height(widget));
  OffscreenMenu* shown = list.get();
  SetOffscreenMenu(browser, std::move(list));
  g_signal_connect(menu, "close", G_CALLBACK(OnMenuClosed), browser);
  shown->Show();
  return TRUE;
}

}  // namespace

void ConnectOffscreenMenu(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "show-option-menu", G_CALLBACK(OnShowOptionMenu), browser);
}

}  // namespace quorvel::webkit
