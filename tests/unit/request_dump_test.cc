#include <gtest/gtest.h>

#include <string>

#include "browser/request_dump.h"

namespace {

CefRefPtr<CefRequest> MakeRequest(const std::string& url, const std::string& method,
                                  const CefRequest::HeaderMap& headers = {}) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->Set(url, method, nullptr, headers);
  return request;
}

CefRefPtr<CefPostDataElement> Bytes(const std::string& bytes) {
  CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
  e->SetToBytes(bytes.size(), bytes.data());
  return e;
}

CefRefPtr<CefPostDataElement> File(const std::string& path) {
  CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
  e->SetToFile(path);
  return e;
}

TEST(DumpRequestContents, WithoutHeadersAndBodyIsTwoLinesExactly) {
  EXPECT_EQ(DumpRequestContents(MakeRequest("http://h/request", "GET")), "URL: http://h/request\nMethod: GET");
  EXPECT_EQ(DumpRequestContents(MakeRequest("", "")), "URL: \nMethod: ");
  // A body without elements writes no body line.
  CefRefPtr<CefRequest> request = MakeRequest("http://h/request", "POST");
  request->SetPostData(CefPostData::Create());
  EXPECT_EQ(DumpRequestContents(request), "URL: http://h/request\nMethod: POST");
}

TEST(DumpRequestContents, HeadersByNameCaseSensitiveThenInTheOrderAdded) {
  CefRequest::HeaderMap headers;
  headers.emplace("My-Version", "2.2.1");
  headers.emplace("accept", "*/*");
  headers.emplace("My-Header", "Mervik Client");
  headers.emplace("My-Version", "0.9");
  headers.emplace("Accept", "text/html");
  EXPECT_EQ(DumpRequestContents(MakeRequest("http://h/request", "GET", headers)),
            "URL: http://h/request\nMethod: GET\nHeaders:"
            "\n\tAccept: text/html"
            "\n\tMy-Header: Mervik Client"
            "\n\tMy-Version: 2.2.1"
            "\n\tMy-Version: 0.9"
            "\n\taccept: */*");
}

TEST(DumpRequestContents, SecretHeaderValuesAreHiddenWhateverTheirCase) {
  CefRequest::HeaderMap headers;
  headers.emplace("Cookie", "session=s3cret");
  headers.emplace("cookie", "b=s3cret");
  headers.emplace("AUTHORIZATION", "Basic s3cret");
  headers.emplace("Authorization", "Bearer s3cret");
  headers.emplace("Cookie-Like", "shown");
  const std::string dump = DumpRequestContents(MakeRequest("http://h/request", "GET", headers));
  EXPECT_EQ(dump,
            "URL: http://h/request\nMethod: GET\nHeaders:"
            "\n\tAUTHORIZATION: (hidden)"
            "\n\tAuthorization: (hidden)"
            "\n\tCookie: (hidden)"
            "\n\tCookie-Like: shown"
            "\n\tcookie: (hidden)");
  EXPECT_EQ(dump.find("s3cret"), std::string::npos);
}

TEST(DumpRequestContents, BodyElementsInOrderWithEveryByteValueAndFileNamesOnly) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  CefRefPtr<CefPostData> body = CefPostData::Create();
  body->AddElement(Bytes("field1=a&field2=b"));
  body->AddElement(Bytes(""));
  body->AddElement(CefPostDataElement::Create());  // empty: writes nothing
  body->AddElement(Bytes(all_bytes));
  body->AddElement(File("/home/user/私人/report.xlsx"));
  body->AddElement(File("plain.txt"));
  CefRefPtr<CefRequest> request = MakeRequest("http://h/request", "POST");
  request->SetPostData(body);

  EXPECT_EQ(DumpRequestContents(request),
            "URL: http://h/request\nMethod: POST\nPost Data:"
            "\n\tBytes: field1=a&field2=b"
            "\n\tBytes: (empty)"
            "\n\tBytes: " + all_bytes +
            "\n\tFile: report.xlsx"
            "\n\tFile: plain.txt");
}

}  // namespace
