#include "WebUrl.h"

#include <QTest>

// Every expected href below is what a current browser reports as `a.href` for a link with that
// href on a page at that base address (with that encoding). A row's name says which mistake it
// would catch; rows that would take the same path through the parser as another are left out.

namespace {

// The expected value of a row whose href a browser rejects.
const QString Fails = QStringLiteral("<fails>");
const QString page = QStringLiteral("http://example.com/a/b?q#f");

void row(const char *name, const QString &href, const QString &expected, const QString &base = {},
         const QByteArray &encoding = {}) {
    QTest::newRow(name) << href << base << encoding << expected;
}

} // namespace

class tst_WebUrl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

void tst_WebUrl::parse_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("base"); // empty: parsed without a base
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("expected");

    // Whitespace and controls.
    row("spaces and controls at the ends not stripped", "\x01 http://example.com/a \x1f",
        "http://example.com/a");
    row("tab and newline inside not removed", "ht\ttp://exa\nmple.com/pa\r\nth",
        "http://example.com/path");

    // Schemes, authority and ports.
    row("scheme or host not lower-cased, or path lower-cased", "HTTP://ExAmPle.CoM/Path",
        "http://example.com/Path");
    row("empty special path not made a slash", "http://example.com", "http://example.com/");
    row("default port kept, or compared as text", "http://example.com:0080/",
        "http://example.com/");
    row("https default port kept", "https://example.com:443/x", "https://example.com/x");
    row("port dropped when default of another scheme", "http://example.com:443/",
        "http://example.com:443/");
    row("empty port rejected", "http://example.com:/x", "http://example.com/x");
    row("port above 65535 accepted", "http://a:65536", Fails);
    row("userinfo not encoded, or split at first @", "http://us er:p@ss;@example.com/",
        "http://us%20er:p%40ss%3B@example.com/");
    row("backslash not a slash in a special address", "http:\\\\example.com\\a\\b",
        "http://example.com/a/b");
    row("backslash treated as slash in non-special path", "foo://host/a\\b", "foo://host/a\\b");
    row("extra slashes after scheme not ignored", "http:////example.com/", "http://example.com/");
    row("other special scheme without slashes taken as relative", "http:example.com/a",
        "http://example.com/a", "https://other.org/x");
    row("same scheme without slashes not relative", "http:c", "http://example.com/a/c", page);
    row("colon after slash taken as scheme", "a/b:c", "http://example.com/a/a/b:c", page);

    // Relative references.
    row("scheme-relative loses host", "//other.org/x", "http://other.org/x", page);
    row("scheme-relative backslashes not slashes", "\\\\other.org\\x", "http://other.org/x", page);
    row("path-absolute keeps base query", "/x/y", "http://example.com/x/y", page);
    row("path-relative not replacing last segment", "c", "http://example.com/a/c", page);
    row("query-only replaces path", "?x=1", "http://example.com/a/b?x=1", page);
    row("fragment-only loses query", "#g", "http://example.com/a/b?q#g", page);
    row("empty href keeps fragment", "", "http://example.com/a/b?q", page);
    row("authority not inherited by path-absolute", "/x", "http://u:p@example.com:8080/x",
        "http://u:p@example.com:8080/a");
    row("dot segments not resolved, or parent above root not clamped", "./x/../../../c",
        "http://example.com/c", page);
    row("encoded dot segments kept", "/a/%2e%2E/b/.%2e/c/%2e./d/%2E/e", "http://example.com/d/e",
        page);
    row("parent before query loses slash", "/a/b/..?x", "http://example.com/a/?x", page);
    row("trailing current loses slash", "/a/b/.", "http://example.com/a/b/", page);
    row("relative without base accepted", "/x", Fails);

    // Percent-encode sets.
    row("path encode set wrong", "http://example.com/a b\"<>`{}|",
        "http://example.com/a%20b%22%3C%3E%60%7B%7D|");
    row("existing escapes re-encoded", "http://example.com/a%2Fb%zz?c%41%",
        "http://example.com/a%2Fb%zz?c%41%");
    row("non-ASCII path not UTF-8", u"http://example.com/\u00e9\u4e2d"_qs,
        "http://example.com/%C3%A9%E4%B8%AD");
    row("special query set misses apostrophe", "http://example.com/?a b\"'<>?",
        "http://example.com/?a%20b%22%27%3C%3E?");
    row("apostrophe encoded in non-special query", "foo://host/?a'b c", "foo://host/?a'b%20c");
    row("fragment encode set wrong", "http://example.com/#a b\"<>`#'",
        "http://example.com/#a%20b%22%3C%3E%60#'");

    // Hosts.
    row("host not percent-decoded", "http://%65xample.com/", "http://example.com/");
    row("invalid host escape accepted", "http://%zz", Fails);
    row("encoded space in host accepted", "http://exa%20mple.com/", Fails);
    row("IDN not punycode, or not lower-cased", u"http://M\u00fcnchen.DE/"_qs,
        "http://xn--mnchen-3ya.de/");
    row("ideographic full stop not a dot", u"http://example\u3002com/"_qs, "http://example.com/");
    row("percent-encoded UTF-8 host not decoded as UTF-8", "http://%C3%BC.de/",
        "http://xn--tda.de/");
    row("trailing dot of host dropped", "http://example.com./", "http://example.com./");
    row("empty host accepted", "http://", Fails);

    // IPv4.
    row("IPv4 hex and short form not parsed", "http://0x7f.1/", "http://127.0.0.1/");
    row("IPv4 octal parts read as decimal", "http://0300.0250.0.1/", "http://192.168.0.1/");
    row("IPv4 single number not split into bytes", "http://3232235521/", "http://192.168.0.1/");
    row("IPv4 part above 255 accepted", "http://256.0.0.1/", Fails);
    row("domain ending in a number accepted", "http://example.09/", Fails);

    // IPv6.
    row("IPv6 not compressed, lower-cased or stripped of leading zeros",
        "http://[2001:0DB8:0:0:0:0:0:1]/", "http://[2001:db8::1]/");
    row("IPv6 port lost", "http://[::1]:8080/", "http://[::1]:8080/");
    row("IPv6 compresses first run instead of longest", "http://[1:0:0:2:0:0:0:3]/",
        "http://[1:0:0:2::3]/");
    row("IPv6 embedded IPv4 not converted", "http://[::ffff:192.168.0.1]/",
        "http://[::ffff:c0a8:1]/");
    row("IPv6 unclosed accepted", "http://[::1", Fails);

    // Non-special schemes.
    row("opaque path mangled beyond its scheme and non-ASCII", u"MAILTO:\u00e9@Example.com"_qs,
        "mailto:%C3%A9@Example.com");
    row("non-special scheme, host or port mangled", "git+ssh2://Host.Example:80/Path",
        "git+ssh2://Host.Example:80/Path");
    row("fragment against opaque path rejected", "#top", "mailto:a@b#top", "mailto:a@b");
    row("hostless double-slash path read back as a host", "web+demo:/.//not-a-host/",
        "web+demo:/.//not-a-host/");

    // File addresses.
    row("file localhost kept", "file://localhost/etc/hosts", "file:///etc/hosts");
    row("file drive letter removed by parent", "file:///C:/../x", "file:///C:/x");

    // Query encoding.
    const QString query = QStringLiteral("http://example.com/?q=");
    row("query not UTF-8 by default", query + u'\u00e9', query + "%C3%A9");
    row("query not in windows-1252, or its euro sign taken as Latin-1", query + u"\u00e9\u20ac"_qs,
        query + "%E9%80", {}, "windows-1252");
    row("unrepresentable character not a numeric reference of its code point",
        query + u"\u0101\U0001F600"_qs, query + "%26%23257%3B%26%23128512%3B", {}, "windows-1252");
    row("query not in Shift_JIS", query + u'\u3042', query + "%82%A0", {}, "Shift_JIS");
    row("Shift_JIS replacement character trusted", query + u'\u00e9', query + "%26%23233%3B", {},
        "Shift_JIS");
    row("ISO-8859-1 label not treated as windows-1252", query + u'\u20ac', query + "%80", {},
        "ISO-8859-1");
    row("UTF-16 page query not UTF-8", query + u'\u00e9', query + "%C3%A9", {}, "UTF-16LE");
    row("path and fragment in page encoding", u"/\u00e9?\u00e9#\u00e9"_qs,
        "http://example.com/%C3%A9?%E9#%C3%A9", page, "windows-1252");
    row("non-special query in page encoding", u"foo://host/?\u00e9"_qs, "foo://host/?%C3%A9", {},
        "windows-1252");
    row("WebSocket query in page encoding", u"ws://host/?\u00e9"_qs, "ws://host/?%C3%A9", {},
        "windows-1252");
    row("unpaired surrogate not replaced", query + QChar(0xD800), query + "%EF%BF%BD");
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

QTEST_APPLESS_MAIN(tst_WebUrl)
#include "tst_WebUrl.moc"
