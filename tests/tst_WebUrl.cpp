#include "WebUrl.h"

#include <QTest>

// Every expected href below is what a current browser reports as `a.href` for a link with that
// href on a page at that base address (with that encoding). A row's name says which mistake it
// would catch.

namespace {
// The expected value of a row whose href a browser rejects.
const QString Fails = QStringLiteral("<fails>");
} // namespace

class tst_WebUrl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void schemeAndSpecial_data();
    void schemeAndSpecial();
};

void tst_WebUrl::parse_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("base"); // empty: parsed without a base
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("expected");

    const QString page = QStringLiteral("http://example.com/a/b?q#f");

    // Whitespace and controls.
    QTest::newRow("leading and trailing spaces not stripped")
        << QStringLiteral("  http://example.com/a  ") << QString() << QByteArray()
        << QStringLiteral("http://example.com/a");
    QTest::newRow("C0 controls at the ends not stripped")
        << QStringLiteral("\x01\x1fhttp://example.com/\x1f\x01") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("tab and newline inside not removed")
        << QStringLiteral("ht\ttp://exa\nmple.com/pa\r\nth") << QString() << QByteArray()
        << QStringLiteral("http://example.com/path");
    QTest::newRow("inner space stripped instead of encoded")
        << QStringLiteral("/x y") << page << QByteArray()
        << QStringLiteral("http://example.com/x%20y");

    // Schemes, authority and ports.
    QTest::newRow("scheme not lower-cased")
        << QStringLiteral("HTTP://example.com/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("host not lower-cased, path lower-cased")
        << QStringLiteral("http://ExAmPle.CoM/Path") << QString() << QByteArray()
        << QStringLiteral("http://example.com/Path");
    QTest::newRow("empty special path not made a slash")
        << QStringLiteral("http://example.com") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("http default port kept")
        << QStringLiteral("http://example.com:80/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("https default port kept")
        << QStringLiteral("https://example.com:443/x") << QString() << QByteArray()
        << QStringLiteral("https://example.com/x");
    QTest::newRow("port dropped when default of another scheme")
        << QStringLiteral("http://example.com:443/") << QString() << QByteArray()
        << QStringLiteral("http://example.com:443/");
    QTest::newRow("ws default port kept") << QStringLiteral("ws://example.com:80/") << QString()
                                          << QByteArray() << QStringLiteral("ws://example.com/");
    QTest::newRow("wss default port kept") << QStringLiteral("wss://example.com:443/") << QString()
                                           << QByteArray() << QStringLiteral("wss://example.com/");
    QTest::newRow("ftp default port kept") << QStringLiteral("ftp://example.com:21/") << QString()
                                           << QByteArray() << QStringLiteral("ftp://example.com/");
    QTest::newRow("port compared as text, not value")
        << QStringLiteral("http://example.com:0080/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("empty port rejected") << QStringLiteral("http://example.com:/x") << QString()
                                         << QByteArray() << QStringLiteral("http://example.com/x");
    QTest::newRow("highest port rejected") << QStringLiteral("http://a:65535/") << QString()
                                           << QByteArray() << QStringLiteral("http://a:65535/");
    QTest::newRow("port above 65535 accepted")
        << QStringLiteral("http://a:99999") << QString() << QByteArray() << Fails;
    QTest::newRow("non-digit port accepted")
        << QStringLiteral("http://a:8b/") << QString() << QByteArray() << Fails;
    QTest::newRow("port without host accepted")
        << QStringLiteral("http://:80/") << QString() << QByteArray() << Fails;
    QTest::newRow("credentials lost")
        << QStringLiteral("http://user:pass@example.com/") << QString() << QByteArray()
        << QStringLiteral("http://user:pass@example.com/");
    QTest::newRow("empty password kept with colon")
        << QStringLiteral("http://user:@example.com/") << QString() << QByteArray()
        << QStringLiteral("http://user@example.com/");
    QTest::newRow("userinfo not encoded, or split at first @")
        << QStringLiteral("http://us er:p@ss;@example.com/") << QString() << QByteArray()
        << QStringLiteral("http://us%20er:p%40ss%3B@example.com/");
    QTest::newRow("credentials without host accepted")
        << QStringLiteral("http://user@/x") << QString() << QByteArray() << Fails;
    QTest::newRow("non-special credentials without host accepted")
        << QStringLiteral("foo://user@/x") << QString() << QByteArray() << Fails;
    QTest::newRow("backslash as slash") << QStringLiteral("http:\\\\example.com\\a\\b") << QString()
                                        << QByteArray() << QStringLiteral("http://example.com/a/b");
    QTest::newRow("backslash treated as slash in non-special path")
        << QStringLiteral("foo://host/a\\b") << QString() << QByteArray()
        << QStringLiteral("foo://host/a\\b");
    QTest::newRow("extra slashes after scheme not ignored")
        << QStringLiteral("http:////example.com/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("single slash after scheme not an authority")
        << QStringLiteral("http:/example.com/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("other special scheme without slashes taken as relative")
        << QStringLiteral("http:example.com/a") << QStringLiteral("https://other.org/x")
        << QByteArray() << QStringLiteral("http://example.com/a");
    QTest::newRow("same scheme without slashes not relative")
        << QStringLiteral("http:c") << page << QByteArray()
        << QStringLiteral("http://example.com/a/c");
    QTest::newRow("bare same scheme not the base")
        << QStringLiteral("http:") << page << QByteArray()
        << QStringLiteral("http://example.com/a/b?q");
    QTest::newRow("scheme with plus and digits rejected")
        << QStringLiteral("git+ssh2://host/x") << QString() << QByteArray()
        << QStringLiteral("git+ssh2://host/x");
    QTest::newRow("colon after slash taken as scheme")
        << QStringLiteral("a/b:c") << page << QByteArray()
        << QStringLiteral("http://example.com/a/a/b:c");
    QTest::newRow("digit-first word taken as scheme")
        << QStringLiteral("1x:y") << page << QByteArray()
        << QStringLiteral("http://example.com/a/1x:y");

    // Relative references.
    QTest::newRow("scheme-relative loses host")
        << QStringLiteral("//other.org/x") << page << QByteArray()
        << QStringLiteral("http://other.org/x");
    QTest::newRow("scheme-relative backslashes not slashes")
        << QStringLiteral("\\\\other.org\\x") << page << QByteArray()
        << QStringLiteral("http://other.org/x");
    QTest::newRow("path-absolute keeps base query")
        << QStringLiteral("/x/y") << page << QByteArray()
        << QStringLiteral("http://example.com/x/y");
    QTest::newRow("path-relative not replacing last segment")
        << QStringLiteral("c") << page << QByteArray() << QStringLiteral("http://example.com/a/c");
    QTest::newRow("path-relative on directory base")
        << QStringLiteral("c") << QStringLiteral("http://example.com/a/b/") << QByteArray()
        << QStringLiteral("http://example.com/a/b/c");
    QTest::newRow("query-only replaces path") << QStringLiteral("?x=1") << page << QByteArray()
                                              << QStringLiteral("http://example.com/a/b?x=1");
    QTest::newRow("fragment-only loses query") << QStringLiteral("#g") << page << QByteArray()
                                               << QStringLiteral("http://example.com/a/b?q#g");
    QTest::newRow("empty href keeps fragment")
        << QString() << page << QByteArray() << QStringLiteral("http://example.com/a/b?q");
    QTest::newRow("authority not inherited by path-absolute")
        << QStringLiteral("/x") << QStringLiteral("http://u:p@example.com:8080/a") << QByteArray()
        << QStringLiteral("http://u:p@example.com:8080/x");
    QTest::newRow("parent segment not resolved")
        << QStringLiteral("../c") << QStringLiteral("http://example.com/a/b/d") << QByteArray()
        << QStringLiteral("http://example.com/a/c");
    QTest::newRow("current segment not resolved") << QStringLiteral("./c") << page << QByteArray()
                                                  << QStringLiteral("http://example.com/a/c");
    QTest::newRow("parent above root not clamped")
        << QStringLiteral("../../../c") << page << QByteArray()
        << QStringLiteral("http://example.com/c");
    QTest::newRow("encoded dot segments kept")
        << QStringLiteral("/a/%2e%2E/b/%2E/c") << page << QByteArray()
        << QStringLiteral("http://example.com/b/c");
    QTest::newRow("half-encoded parent kept")
        << QStringLiteral("/a/b/.%2e/c") << page << QByteArray()
        << QStringLiteral("http://example.com/a/c");
    QTest::newRow("trailing parent loses slash")
        << QStringLiteral("/a/b/..") << page << QByteArray()
        << QStringLiteral("http://example.com/a/");
    QTest::newRow("trailing current loses slash")
        << QStringLiteral("/a/b/.") << page << QByteArray()
        << QStringLiteral("http://example.com/a/b/");
    QTest::newRow("parent before query loses slash")
        << QStringLiteral("/a/b/..?x") << page << QByteArray()
        << QStringLiteral("http://example.com/a/?x");
    QTest::newRow("three dots taken as a dot segment")
        << QStringLiteral("/a/.../b") << page << QByteArray()
        << QStringLiteral("http://example.com/a/.../b");
    QTest::newRow("relative without base accepted")
        << QStringLiteral("/x") << QString() << QByteArray() << Fails;

    // Percent-encode sets.
    QTest::newRow("path encode set wrong")
        << QStringLiteral("http://example.com/a\"<>`{}|") << QString() << QByteArray()
        << QStringLiteral("http://example.com/a%22%3C%3E%60%7B%7D|");
    QTest::newRow("existing escapes re-encoded")
        << QStringLiteral("http://example.com/a%2Fb%zz?c%41%") << QString() << QByteArray()
        << QStringLiteral("http://example.com/a%2Fb%zz?c%41%");
    QTest::newRow("non-ASCII path not UTF-8")
        << QStringLiteral("http://example.com/\u00e9\u4e2d") << QString() << QByteArray()
        << QStringLiteral("http://example.com/%C3%A9%E4%B8%AD");
    QTest::newRow("special query set misses apostrophe")
        << QStringLiteral("http://example.com/?a b\"'<>?") << QString() << QByteArray()
        << QStringLiteral("http://example.com/?a%20b%22%27%3C%3E?");
    QTest::newRow("apostrophe encoded in non-special query")
        << QStringLiteral("foo://host/?a'b c") << QString() << QByteArray()
        << QStringLiteral("foo://host/?a'b%20c");
    QTest::newRow("fragment encode set wrong")
        << QStringLiteral("http://example.com/#a b\"<>`#'") << QString() << QByteArray()
        << QStringLiteral("http://example.com/#a%20b%22%3C%3E%60#'");

    // Hosts.
    QTest::newRow("host not percent-decoded")
        << QStringLiteral("http://%65xample.com/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("invalid host escape accepted")
        << QStringLiteral("http://%zz") << QString() << QByteArray() << Fails;
    QTest::newRow("stray percent before escape in host accepted")
        << QStringLiteral("http://%%41.com/") << QString() << QByteArray() << Fails;
    QTest::newRow("space in host accepted")
        << QStringLiteral("http://exa mple.com") << QString() << QByteArray() << Fails;
    QTest::newRow("encoded space in host accepted")
        << QStringLiteral("http://exa%20mple.com/") << QString() << QByteArray() << Fails;
    QTest::newRow("forbidden host code point accepted")
        << QStringLiteral("http://a<b/") << QString() << QByteArray() << Fails;
    QTest::newRow("IDN not punycode")
        << QStringLiteral("http://m\u00fcnchen.de/") << QString() << QByteArray()
        << QStringLiteral("http://xn--mnchen-3ya.de/");
    QTest::newRow("IDN not lower-cased before punycode")
        << QStringLiteral("http://B\u00fccher.Example/") << QString() << QByteArray()
        << QStringLiteral("http://xn--bcher-kva.example/");
    QTest::newRow("transitional IDN mapping of sharp s")
        << QStringLiteral("http://fa\u00df.de/") << QString() << QByteArray()
        << QStringLiteral("http://xn--fa-hia.de/");
    QTest::newRow("full-width host not mapped")
        << QStringLiteral("http://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25.com/") << QString()
        << QByteArray() << QStringLiteral("http://example.com/");
    QTest::newRow("ideographic full stop not a dot")
        << QStringLiteral("http://example\u3002com/") << QString() << QByteArray()
        << QStringLiteral("http://example.com/");
    QTest::newRow("percent-encoded UTF-8 host not decoded as UTF-8")
        << QStringLiteral("http://%C3%BC.de/") << QString() << QByteArray()
        << QStringLiteral("http://xn--tda.de/");
    QTest::newRow("trailing dot of host dropped")
        << QStringLiteral("http://example.com./") << QString() << QByteArray()
        << QStringLiteral("http://example.com./");
    QTest::newRow("empty host accepted")
        << QStringLiteral("http://") << QString() << QByteArray() << Fails;
    QTest::newRow("empty host before query accepted")
        << QStringLiteral("https://?x") << QString() << QByteArray() << Fails;

    // IPv4.
    QTest::newRow("IPv4 hex and short form not parsed")
        << QStringLiteral("http://0x7f.1/") << QString() << QByteArray()
        << QStringLiteral("http://127.0.0.1/");
    QTest::newRow("IPv4 octal parts read as decimal")
        << QStringLiteral("http://0300.0250.0.1/") << QString() << QByteArray()
        << QStringLiteral("http://192.168.0.1/");
    QTest::newRow("IPv4 single number not split into bytes")
        << QStringLiteral("http://3232235521/") << QString() << QByteArray()
        << QStringLiteral("http://192.168.0.1/");
    QTest::newRow("IPv4 last part fills the rest")
        << QStringLiteral("http://192.168.257/") << QString() << QByteArray()
        << QStringLiteral("http://192.168.1.1/");
    QTest::newRow("IPv4 trailing dot kept") << QStringLiteral("http://1.2.3.4./") << QString()
                                            << QByteArray() << QStringLiteral("http://1.2.3.4/");
    QTest::newRow("full-width IPv4 not mapped before parsing")
        << QStringLiteral("http://\uff10\uff38\uff43\uff10\uff0e\uff10\uff12\uff15\uff10\uff0e"
                          "\uff10\uff11")
        << QString() << QByteArray() << QStringLiteral("http://192.168.0.1/");
    QTest::newRow("IPv4 part above 255 accepted")
        << QStringLiteral("http://256.0.0.1/") << QString() << QByteArray() << Fails;
    QTest::newRow("IPv4 above 32 bits accepted")
        << QStringLiteral("http://4294967296/") << QString() << QByteArray() << Fails;
    QTest::newRow("IPv4 invalid octal digit accepted")
        << QStringLiteral("http://1.2.3.08/") << QString() << QByteArray() << Fails;
    QTest::newRow("IPv4 five parts accepted")
        << QStringLiteral("http://1.2.3.4.5/") << QString() << QByteArray() << Fails;
    QTest::newRow("domain ending in a number accepted")
        << QStringLiteral("http://example.09/") << QString() << QByteArray() << Fails;
    QTest::newRow("domain ending in a hex number accepted")
        << QStringLiteral("http://foo.0x4/") << QString() << QByteArray() << Fails;

    // IPv6.
    QTest::newRow("IPv6 not compressed or lower-cased")
        << QStringLiteral("http://[2001:DB8:0:0:0:0:0:1]/") << QString() << QByteArray()
        << QStringLiteral("http://[2001:db8::1]/");
    QTest::newRow("IPv6 port lost") << QStringLiteral("http://[::1]:8080/") << QString()
                                    << QByteArray() << QStringLiteral("http://[::1]:8080/");
    QTest::newRow("IPv6 compresses first run instead of longest")
        << QStringLiteral("http://[1:0:0:2:0:0:0:3]/") << QString() << QByteArray()
        << QStringLiteral("http://[1:0:0:2::3]/");
    QTest::newRow("IPv6 single zero compressed")
        << QStringLiteral("http://[1:2:3:4:5:6:0:8]/") << QString() << QByteArray()
        << QStringLiteral("http://[1:2:3:4:5:6:0:8]/");
    QTest::newRow("IPv6 all zeros not fully compressed")
        << QStringLiteral("http://[0:0:0:0:0:0:0:0]/") << QString() << QByteArray()
        << QStringLiteral("http://[::]/");
    QTest::newRow("IPv6 embedded IPv4 not converted")
        << QStringLiteral("http://[::ffff:192.168.0.1]/") << QString() << QByteArray()
        << QStringLiteral("http://[::ffff:c0a8:1]/");
    QTest::newRow("IPv6 leading zeros kept")
        << QStringLiteral("http://[0001:0db8::0001]/") << QString() << QByteArray()
        << QStringLiteral("http://[1:db8::1]/");
    QTest::newRow("IPv6 unclosed accepted")
        << QStringLiteral("http://[::1") << QString() << QByteArray() << Fails;
    QTest::newRow("IPv6 two compressions accepted")
        << QStringLiteral("http://[1::2::3]/") << QString() << QByteArray() << Fails;

    // Non-special schemes.
    QTest::newRow("mailto mangled") << QStringLiteral("mailto:x@y") << QString() << QByteArray()
                                    << QStringLiteral("mailto:x@y");
    QTest::newRow("mailto path lower-cased with scheme")
        << QStringLiteral("MAILTO:Someone@Example.com") << QString() << QByteArray()
        << QStringLiteral("mailto:Someone@Example.com");
    QTest::newRow("javascript mangled") << QStringLiteral("javascript:void(0)") << QString()
                                        << QByteArray() << QStringLiteral("javascript:void(0)");
    QTest::newRow("opaque path space encoded")
        << QStringLiteral("javascript:alert('a b')") << QString() << QByteArray()
        << QStringLiteral("javascript:alert('a b')");
    QTest::newRow("opaque path non-ASCII not encoded")
        << QStringLiteral("mailto:\u00e9@x") << QString() << QByteArray()
        << QStringLiteral("mailto:%C3%A9@x");
    QTest::newRow("data URL mangled") << QStringLiteral("data:text/html,<b>x</b>") << QString()
                                      << QByteArray() << QStringLiteral("data:text/html,<b>x</b>");
    QTest::newRow("tel mangled") << QStringLiteral("tel:+1-555-0100") << QString() << QByteArray()
                                 << QStringLiteral("tel:+1-555-0100");
    QTest::newRow("non-special host lower-cased")
        << QStringLiteral("foo://Host.Example:80/Path") << QString() << QByteArray()
        << QStringLiteral("foo://Host.Example:80/Path");
    QTest::newRow("non-special host punycoded") << QStringLiteral("foo://\u00fc/") << QString()
                                                << QByteArray() << QStringLiteral("foo://%C3%BC/");
    QTest::newRow("non-special empty host rejected")
        << QStringLiteral("foo://") << QString() << QByteArray() << QStringLiteral("foo://");
    QTest::newRow("relative against opaque path accepted")
        << QStringLiteral("x") << QStringLiteral("mailto:a@b") << QByteArray() << Fails;
    QTest::newRow("fragment against opaque path rejected")
        << QStringLiteral("#top") << QStringLiteral("mailto:a@b") << QByteArray()
        << QStringLiteral("mailto:a@b#top");
    QTest::newRow("non-special relative path not resolved")
        << QStringLiteral("../c") << QStringLiteral("foo://host/a/b/d") << QByteArray()
        << QStringLiteral("foo://host/a/c");
    QTest::newRow("hostless double-slash path read back as a host")
        << QStringLiteral("web+demo:/.//not-a-host/") << QString() << QByteArray()
        << QStringLiteral("web+demo:/.//not-a-host/");

    // File addresses.
    QTest::newRow("file path not encoded")
        << QStringLiteral("file:///home/u/a b.txt") << QString() << QByteArray()
        << QStringLiteral("file:///home/u/a%20b.txt");
    QTest::newRow("file localhost kept")
        << QStringLiteral("file://localhost/etc/hosts") << QString() << QByteArray()
        << QStringLiteral("file:///etc/hosts");
    QTest::newRow("file host dropped") << QStringLiteral("file://server/share/x") << QString()
                                       << QByteArray() << QStringLiteral("file://server/share/x");
    QTest::newRow("file drive letter pipe kept") << QStringLiteral("file:///C|/x") << QString()
                                                 << QByteArray() << QStringLiteral("file:///C:/x");
    QTest::newRow("file drive letter removed by parent")
        << QStringLiteral("file:///C:/../x") << QString() << QByteArray()
        << QStringLiteral("file:///C:/x");
    QTest::newRow("file relative path not resolved")
        << QStringLiteral("b") << QStringLiteral("file:///home/u/a") << QByteArray()
        << QStringLiteral("file:///home/u/b");
    QTest::newRow("file drive letter without slashes not a path")
        << QStringLiteral("file:c:\\foo\\bar.html") << QString() << QByteArray()
        << QStringLiteral("file:///c:/foo/bar.html");

    // Query encoding.
    const QString query = QStringLiteral("http://example.com/?q=");
    QTest::newRow("query not UTF-8 by default")
        << query + u'\u00e9' << QString() << QByteArray() << query + QStringLiteral("%C3%A9");
    QTest::newRow("query not in windows-1252")
        << query + u'\u00e9' << QString() << QByteArrayLiteral("windows-1252") << query + "%E9";
    QTest::newRow("windows-1252 euro sign taken as Latin-1")
        << query + u'\u20ac' << QString() << QByteArrayLiteral("windows-1252") << query + "%80";
    QTest::newRow("unrepresentable character not a numeric reference")
        << query + u'\u0101' << QString() << QByteArrayLiteral("windows-1252")
        << query + "%26%23257%3B";
    QTest::newRow("numeric reference uses UTF-16 unit instead of code point")
        << query + QStringLiteral("\U0001F600") << QString() << QByteArrayLiteral("windows-1252")
        << query + "%26%23128512%3B";
    QTest::newRow("query not in Shift_JIS")
        << query + u'\u3042' << QString() << QByteArrayLiteral("Shift_JIS") << query + "%82%A0";
    QTest::newRow("Shift_JIS replacement character trusted")
        << query + u'\u00e9' << QString() << QByteArrayLiteral("Shift_JIS")
        << query + "%26%23233%3B";
    QTest::newRow("query not in ISO-8859-2")
        << query + u'\u0142' << QString() << QByteArrayLiteral("ISO-8859-2") << query + "%B3";
    QTest::newRow("ISO-8859-1 label not treated as windows-1252")
        << query + u'\u20ac' << QString() << QByteArrayLiteral("ISO-8859-1") << query + "%80";
    QTest::newRow("UTF-16 page query not UTF-8")
        << query + u'\u00e9' << QString() << QByteArrayLiteral("UTF-16LE") << query + "%C3%A9";
    QTest::newRow("path and fragment in page encoding")
        << QStringLiteral("/\u00e9?\u00e9#\u00e9") << page << QByteArrayLiteral("windows-1252")
        << QStringLiteral("http://example.com/%C3%A9?%E9#%C3%A9");
    QTest::newRow("relative query not in page encoding")
        << QStringLiteral("?q=\u00e9") << page << QByteArrayLiteral("windows-1252")
        << QStringLiteral("http://example.com/a/b?q=%E9");
    QTest::newRow("non-special query in page encoding")
        << QStringLiteral("foo://host/?\u00e9") << QString() << QByteArrayLiteral("windows-1252")
        << QStringLiteral("foo://host/?%C3%A9");
    QTest::newRow("WebSocket query in page encoding")
        << QStringLiteral("ws://host/?\u00e9") << QString() << QByteArrayLiteral("windows-1252")
        << QStringLiteral("ws://host/?%C3%A9");
    QTest::newRow("unpaired surrogate not replaced")
        << query + QChar(0xD800) << QString() << QByteArray() << query + "%EF%BF%BD";
}

void tst_WebUrl::parse() {
    QFETCH(QString, href);
    QFETCH(QString, base);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, expected);

    std::optional<WebUrl> baseUrl;
    if (!base.isEmpty()) {
        baseUrl = WebUrl::parse(base);
        QVERIFY2(baseUrl, qPrintable(QStringLiteral("base does not parse: ") + base));
        QCOMPARE(baseUrl->href(), base);
    }
    const std::optional<WebUrl> url = WebUrl::parse(href, baseUrl ? &*baseUrl : nullptr, encoding);
    QCOMPARE(url ? url->href() : Fails, expected);

    // A browser's href parses back to itself, so a crawler may compare hrefs as strings.
    if (url) {
        const std::optional<WebUrl> again = WebUrl::parse(url->href());
        QVERIFY(again);
        QCOMPARE(again->href(), url->href());
    }
}

void tst_WebUrl::schemeAndSpecial_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("special");

    QTest::newRow("http") << QStringLiteral("HTTP://a/") << QStringLiteral("http") << true;
    QTest::newRow("wss") << QStringLiteral("wss://a/") << QStringLiteral("wss") << true;
    QTest::newRow("file") << QStringLiteral("file:///x") << QStringLiteral("file") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:x@y") << QStringLiteral("mailto") << false;
    QTest::newRow("custom") << QStringLiteral("Web+Demo://h/") << QStringLiteral("web+demo")
                            << false;
}

void tst_WebUrl::schemeAndSpecial() {
    QFETCH(QString, href);
    QFETCH(QString, scheme);
    QFETCH(bool, special);

    const std::optional<WebUrl> url = WebUrl::parse(href);
    QVERIFY(url);
    QCOMPARE(url->scheme(), scheme);
    QCOMPARE(url->isSpecial(), special);
}

QTEST_APPLESS_MAIN(tst_WebUrl)
#include "tst_WebUrl.moc"
