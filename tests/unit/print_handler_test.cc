#include "browser/print_handler.h"

#include <gtest/gtest.h>

namespace {

TEST(CountPdfPages, ReadsTheRootOfThePageTree) {
  const struct {
    const char* pdf;
    int pages;
  } kCases[] = {
      // As cairo writes it.
      {"%PDF-1.5\n1 0 obj\n<< /Type /Pages\n   /Kids [ 4 0 R ]\n   /Count 1\n>>\nendobj\n", 1},
      // Keys in another order, a tree of two levels: the root counts all.
      {"<< /Count 7 /Kids [ 2 0 R 3 0 R ] /Type /Pages >> << /Type /Pages /Parent 1 0 R /Count 3 >>", 7},
      // A page object's /Type /Page is no page tree.
      {"<< /Type /Page /Count 5 >>", 0},
      {"", 0},
      {"not a pdf at all /Count 3", 0},
      {"<< /Type /Pages /Count 99999999999 >>", 0},
      // Names written without blanks; a count in another node.
      {"<</Type/Pages/Kids[3 0 R]/Count 2>>", 2},
      {"<< /Type /Pages >> << /Count 4 >>", 0},
      {"<< /Type /PagesX /Count 4 >>", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(CountPdfPages(c.pdf), c.pages) << c.pdf;
}

}  // namespace
