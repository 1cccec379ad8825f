// Process-message lists as GVariants: whole strings, bounded work.
#include "engine/webkit/gvariant_values.h"

#include <gtest/gtest.h>

namespace {

using quorvel::webkit::ListToVariant;
using quorvel::webkit::PageMessageFromVariant;
using quorvel::webkit::PageMessageToVariant;
using quorvel::webkit::ValidUtf8;
using quorvel::webkit::VariantToList;

TEST(GVariantValues, StringsAndNamesCrossWhole) {
  // Lengths are given explicitly because a string built from a bare literal would end at the first
  // NUL: "name", the NUL and "tail" make 9 bytes.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string("name\0tail", 9));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, std::string("abc\0def", 7));
  args->SetString(1, "价格😀");
  // The literal is split so that the b is not read as another hex digit of the escape before it.
  args->SetString(2, std::string("a\xff" "b\0\xe4", 5));  // not UTF-8: each bad byte becomes U+FFFD
  args->SetString(3, "");
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 3);
  args->SetList(4, nested);
  args->SetDouble(5, 2.5);
  args->SetBool(6, true);
  args->SetNull(7);

  g_autoptr(GVariant) variant = g_variant_ref_sink(PageMessageToVariant(*message, "http://host"));
  CefRefPtr<CefProcessMessage> back = PageMessageFromVariant(variant);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetName(), std::string("name\0tail", 9));
  EXPECT_EQ(back->GetFrameOrigin(), "http://host");
  CefRefPtr<CefListValue> got = back->GetArgumentList();
  ASSERT_EQ(got->GetSize(), 8u);
  EXPECT_EQ(got->GetString(0), std::string("abc\0def", 7));
  EXPECT_EQ(got->GetString(1), "价格😀");
  // Five bytes become nine: a, b and the NUL stay one byte each, and the two bad bytes grow to
  // three each.
  EXPECT_EQ(got->GetString(2), std::string("a\xEF\xBF\xBD" "b\0\xEF\xBF\xBD", 9));
  // Puts the repaired string into the original, so that one comparison can cover the whole list,
  // including the nested list, double, bool and null.
  args->SetString(2, got->GetString(2));
  EXPECT_TRUE(got->IsEqual(*args));

  g_autoptr(GVariant) other_shape = g_variant_ref_sink(g_variant_new("(sav)", "x", nullptr));
  EXPECT_FALSE(PageMessageFromVariant(other_shape));
}

TEST(GVariantValues, EncodingIsBoundedLikeThePageConversion) {
  // One list held twice at each of 21 levels: 2^22 entries in 21 lists.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Entries met on a full walk follow n = 2 + 2n from 0: 2, 6, 14 and so on, reaching 4194302
  // after 21 levels, though few objects exist in memory.
  for (int level = 0; level < 21; ++level) {
    CefRefPtr<CefListValue> up = CefListValue::Create();
    up->SetList(0, list);
    up->SetList(1, list);
    list = up;
  }
  EXPECT_EQ(ListToVariant(*list), nullptr);

  // The same shape from another process, decoded.
  GVariant* shape = g_variant_new("av", nullptr);
  for (int level = 0; level < 21; ++level) {
    // Both entries wrap the same child. The first wrapper takes over its floating reference and
    // the second adds one, so the outermost array ends up keeping the whole chain alive.
    GVariant* entries[] = {g_variant_new_variant(shape), g_variant_new_variant(shape)};
    shape = g_variant_new_array(G_VARIANT_TYPE_VARIANT, entries, 2);
  }
  g_autoptr(GVariant) decoded = g_variant_ref_sink(shape);
  CefRefPtr<CefListValue> target = CefListValue::Create();
  EXPECT_FALSE(VariantToList(decoded, *target));
  // A refused decode must leave no partial entries in the caller's list.
  EXPECT_EQ(target->GetSize(), 0u);
}

// Replacement works per byte, not per broken sequence: the three surrogate bytes become three
// U+FFFD, nine bytes in all, so the output can be longer than the input. A NUL is valid and stays,
// as in the cut character, where 3 bytes become 3 + 3 + 1 = 7.
TEST(GVariantValues, ValidUtf8KeepsNuls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xff", "\xEF\xBF\xBD"},
      {std::string("\xe4\xbb\0", 3), std::string("\xEF\xBF\xBD\xEF\xBF\xBD\0", 7)},  // a cut character
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate written as UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out);
}

}  // namespace
