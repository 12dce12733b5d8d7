#include "platform/text/Template.h"
#include "platform/text/TemplateEscapes.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace platform::text;

namespace {

Value fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return Value::none();
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        const QVariant number = json.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return int64_t(number.toLongLong());
        return json.toDouble();
    }
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        List list;
        for (const QJsonValue& item : json.toArray())
            list.push_back(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        Map map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.emplace_back(it.key(), fromJson(it.value()));
        return map;
    }
    default:
        return Value();
    }
}

struct Case {
    const char* name;
    const char* source;
    const char* context; // JSON object
};

// Templates and contexts that both engines render; the outputs (or the fact that both fail)
// must agree.
const Case kCases[] = {
    {"plain text", "Hello, world.\n", "{}"},
    {"one trailing newline dropped", "line\n\n", "{}"},
    {"crlf lines", "a\r\nb\r\n", "{}"},
    {"variable", "Hi {{ name }}!", R"({"name": "Ann"})"},
    {"numbers", "{{ i }} {{ f }} {{ w }} {{ big }} {{ tiny }} {{ neg }}", R"({"i": 3, "f": 0.5, "w": 100.0, "big": 1e20, "tiny": 0.00001, "neg": -12.25})"},
    {"none and booleans", "{{ n }} {{ t }} {{ f }}", R"({"n": null, "t": true, "f": false})"},
    {"undefined prints empty", "[{{ missing }}]", "{}"},
    {"undefined attribute fails", "{{ missing.x }}", "{}"},
    {"dotted map lookup", "{{ a.b.c }} {{ a['b']['c'] }}", R"({"a": {"b": {"c": "deep"}}})"},
    {"missing key prints empty", "[{{ a.nope }}]", R"({"a": {"b": 1}})"},
    {"list index", "{{ xs[0] }} {{ xs[-1] }} {{ xs.1 }} [{{ xs[9] }}]", R"({"xs": ["a", "b", "c"]})"},
    {"printed list and map", "{{ xs }} {{ m }}", R"({"xs": ["a", 1, 2.5, null, true, "it's"], "m": {"k": "v", "n": 1}})"},
    {"for with loop counter", "{% for x in xs %}{{ loop.index }}/{{ loop.length }}:{{ x }}{% if not loop.last %}, {% endif %}{% endfor %}", R"({"xs": ["a", "b", "c"]})"},
    {"loop index0 first revindex", "{% for x in xs %}{{ loop.index0 }}{{ loop.first }}{{ loop.revindex }}{{ loop.revindex0 }} {% endfor %}", R"({"xs": [1, 2]})"},
    {"nested loops", "{% for r in rows %}{% for c in r %}{{ loop.index }}{{ c }}{% endfor %};{% endfor %}", R"({"rows": [["a", "b"], ["c"]]})"},
    {"for else", "{% for x in xs %}{{ x }}{% else %}empty{% endfor %}", R"({"xs": []})"},
    {"for over undefined", "{% for x in nothing %}{{ x }}{% else %}none{% endfor %}", "{}"},
    {"for over map keys", "{% for k in m %}{{ k }}={{ m[k] }};{% endfor %}", R"({"m": {"b": 2, "a": 1}})"},
    {"for unpacking", "{% for a, b in pairs %}{{ a }}-{{ b }} {% endfor %}", R"({"pairs": [[1, "x"], [2, "y"]]})"},
    {"loop variable does not leak", "{% for x in xs %}{% endfor %}[{{ x }}]", R"({"xs": [1]})"},
    {"if elif else", "{% for n in ns %}{% if n == 1 %}one{% elif n == 2 %}two{% else %}many{% endif %} {% endfor %}", R"({"ns": [1, 2, 3]})"},
    {"and or not", "{{ a and b }} {{ a or b }} {{ not a }} {{ z or 'fallback' }} {{ e and 'x' }}", R"({"a": 1, "b": "bee", "z": 0, "e": ""})"},
    {"in and not in", "{{ 'b' in xs }} {{ 'q' not in xs }} {{ 'ell' in s }} {{ 'k' in m }} {{ 3 in xs }}", R"({"xs": ["a", "b"], "s": "hello", "m": {"k": 1}})"},
    {"equality across number kinds", "{{ 1 == 1.0 }} {{ 'a' == 'a' }} {{ 'a' != 'b' }} {{ none == none }} {{ 1 == '1' }}", "{}"},
    {"comparisons chained", "{{ 1 < 2 < 3 }} {{ 3 > 2 > 5 }} {{ 2 <= 2 }} {{ 'a' < 'b' }}", "{}"},
    {"precedence", "{{ not 1 == 2 and 3 in [3] or false }}", "{}"},
    {"arithmetic", "{{ 7 // 2 }} {{ -7 // 2 }} {{ 7 % 3 }} {{ -7 % 3 }} {{ 1 / 4 }} {{ 2 * 3 + 1 }} {{ 1.5 + 1 }} {{ -x }}", R"({"x": 4})"},
    {"concatenation", "{{ 'a' ~ 1 ~ none }} {{ 'x' + 'y' }} {{ [1] + [2] }}", "{}"},
    {"filters", "{{ s|upper }} {{ s|lower }} {{ xs|length }} {{ xs|join(', ') }} {{ xs|first }} {{ xs|last }} {{ '  t  '|trim }}", R"({"s": "MiXed", "xs": ["a", "b", "c"]})"},
    {"default filter", "{{ missing|default('dflt') }} {{ empty|default('d2') }} {{ empty|default('d3', true) }} {{ missing|d }}", R"({"empty": ""})"},
    {"filter chain with replace", "{{ s|replace('a', 'o')|upper|length }}", R"({"s": "banana"})"},
    {"html escape", "{{ s|e }} {{ s|escape|escape }}", R"({"s": "<a href=\"x\">Tom & 'Jerry'</a>"})"},
    {"json of hostile texts", "var t = {{ s|tojson }};", R"({"s": "quote\" back\\ line\nbreak </script><script>alert(1)</script> it's & é \u2028 \u0001"})"},
    {"json of structures", "{{ v|tojson }}", R"({"v": {"z": [1, 2.5, null, true], "a": "x"}})"},
    {"json of number kinds", "{{ 3|tojson }} {{ 0.1|tojson }} {{ 100.0|tojson }}", "{}"},
    {"comments", "a{# a comment {{ not rendered }} #}b", "{}"},
    {"trim markers", "<ul>\n  {%- for x in xs %}\n  <li>{{- x -}}  </li>\n  {%- endfor %}\n</ul>", R"({"xs": [1, 2]})"},
    {"trim around comment and keep marker", "a  {#- c -#}  b {%+ if true +%} c {% endif %}", "{}"},
    {"whitespace kept without markers", "{% if true %}\n  x\n{% endif %}\n", "{}"},
    {"set", "{% set greeting = 'hi ' ~ name %}{{ greeting }}{% for x in [1] %}{% set greeting = 'inner' %}{% endfor %} {{ greeting }}", R"({"name": "Bo"})"},
    {"string escapes in literals", R"({{ "a\"b" }} {{ 'c\'d' }} {{ 'tab\there' }})", "{}"},
    {"braces in strings inside tags", "{{ '}}' ~ \"%}\" }}", "{}"},
    {"lone braces are text", "function f() { return {a: 1}; } { {", "{}"},
    {"unknown filter fails", "{{ x|nosuchfilter }}", R"({"x": 1})"},
    {"unclosed block fails", "{% if x %}never closed", R"({"x": 1})"},
    {"unclosed tag fails", "{{ x ", "{}"},
    {"stray endfor fails", "{% endfor %}", "{}"},
    {"unknown tag fails", "{% include 'other.html' %}", "{}"},
    {"bad operand fails", "{{ 'a' - 1 }}", "{}"},
    {"division by zero fails", "{{ 1 / 0 }}", "{}"},
};

QJsonArray referenceResults()
{
    QJsonArray input;
    for (const Case& c : kCases) {
        input.append(QJsonObject{
            {QStringLiteral("template"), QString::fromUtf8(c.source)},
            {QStringLiteral("context"), QJsonDocument::fromJson(c.context).object()},
        });
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {testsupport::sourcePath(QStringLiteral("tests/platform/text/render_with_jinja.py"))});
    python.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

TEST(TemplateTest, RendersTheSameAsTheReferenceEngine)
{
    const QJsonArray expected = referenceResults();
    ASSERT_EQ(expected.size(), qsizetype(std::size(kCases)));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        const QJsonObject reference = expected[qsizetype(i)].toObject();
        const Value context = fromJson(QJsonDocument::fromJson(c.context).object());
        QString output;
        QString error;
        try {
            output = Template::parse(QString::fromUtf8(c.source)).render(context.map());
        } catch (const TemplateError& e) {
            error = QString::fromUtf8(e.what());
        }
        if (reference.value(QStringLiteral("ok")).toBool()) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(output.toStdString(), reference.value(QStringLiteral("output")).toString().toStdString());
        } else {
            EXPECT_FALSE(error.isEmpty()) << "reference failed with "
                                          << reference.value(QStringLiteral("error")).toString().toStdString()
                                          << " but we rendered: " << output.toStdString();
        }
    }
}

TEST(TemplateTest, ErrorsNameLineAndColumn)
{
    struct ErrorCase {
        const char* source;
        int line;
        int column;
        const char* fragment;
    };
    const ErrorCase cases[] = {
        {"ok\n  {{ x|nosuch }}", 2, 8, "no filter named 'nosuch'"},
        {"a\nb {% if x %}\nc", 2, 3, "missing 'endif'"},
        {"{% for x in xs %}\n{% endif %}", 2, 1, "'endif' without an open block"},
        {"{{ 1 +  }}", 1, 9, "expected a value"},
        {"x\n\n   {{ 'never closed }}", 3, 7, "string is not closed"},
        {"{{ a.b }}", 1, 5, "'a' is undefined"},
        {"{% for x in 5 %}{% endfor %}", 1, 13, "cannot be iterated"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            Template::parse(QString::fromUtf8(c.source)).render({});
            ADD_FAILURE() << "no error";
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.what();
        }
    }
}

namespace {

struct Point {
    double x;
    double y;
    QString label;
};

class PointObject : public Object {
public:
    explicit PointObject(Point point) : m_point(std::move(point)) {}
    std::optional<Value> attribute(const QString& name) const override { return table().get(m_point, name); }

private:
    static const GetterTable<Point>& table()
    {
        static const GetterTable<Point> getters = {
            {QStringLiteral("x"), [](const Point& p) { return Value(p.x); }},
            {QStringLiteral("y"), [](const Point& p) { return Value(p.y); }},
            {QStringLiteral("label"), [](const Point& p) { return Value(p.label); }},
            {QStringLiteral("mirrored"), [](const Point& p) {
                 return Value(std::shared_ptr<const Object>(std::make_shared<PointObject>(Point{p.y, p.x, p.label})));
             }},
        };
        return getters;
    }
    Point m_point;
};

} // namespace

TEST(TemplateTest, ReadsObjectsThroughTheirGetterTables)
{
    const Map context = {
        {QStringLiteral("points"), List{
             Value(std::shared_ptr<const Object>(std::make_shared<PointObject>(Point{1.0, 2.5, QStringLiteral("a<b")}))),
             Value(std::shared_ptr<const Object>(std::make_shared<PointObject>(Point{-3.0, 0.0, QStringLiteral("c")}))),
         }},
    };
    const QString source = QStringLiteral(
        "{% for p in points %}{{ p.label|e }}=({{ p.x }},{{ p['y'] }}) m={{ p.mirrored.x }} [{{ p.nope }}]"
        "{% if p.x > 0 and p.label != 'c' %}+{% endif %}\n{% endfor %}");
    EXPECT_EQ(Template::parse(source).render(context).toStdString(),
              "a&lt;b=(1.0,2.5) m=2.5 []+\nc=(-3.0,0.0) m=0.0 []\n");
}

TEST(TemplateTest, ShortestFloatTextMatchesTheScriptingForm)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"}, {-0.0, "-0.0"}, {1.0, "1.0"}, {0.5, "0.5"}, {100.0, "100.0"}, {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"}, {1.5707963267948966, "1.5707963267948966"},
        {1e16, "1e+16"}, {123456789012345.0, "123456789012345.0"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"}, {-2.5e-7, "-2.5e-07"}, {1.25e100, "1.25e+100"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(shortestFloatText(value).toStdString(), text) << value;
    }
}
