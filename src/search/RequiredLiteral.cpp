#include "RequiredLiteral.h"

namespace search {

namespace {

// Index just after the character class that starts at i ('[').
qsizetype skipClass(const QString& p, qsizetype i)
{
    ++i;
    if (i < p.size() && p[i] == '^')
        ++i;
    if (i < p.size() && p[i] == ']') // a ']' first is a member
        ++i;
    while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\')
            i += 2;
        else if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const qsizetype close = p.indexOf(QLatin1String(":]"), i + 2);
            i = close < 0 ? i + 1 : close + 2;
        } else
            ++i;
    }
    return i + 1;
}

// Index just after the group that starts at i ('('), or -1 when it cannot be told.
qsizetype skipGroup(const QString& p, qsizetype i)
{
    int depth = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == '\\')
            i += 2;
        else if (c == '[')
            i = skipClass(p, i);
        else {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return i + 1;
            ++i;
        }
    }
    return -1;
}

// A counted repeat {n}, {n,}, {n,m} at i: its length and whether it allows zero; 0 if none.
qsizetype countedRepeat(const QString& p, qsizetype i, bool& allowsZero)
{
    qsizetype j = i + 1;
    qsizetype digits = 0;
    long low = 0;
    while (j < p.size() && p[j].isDigit() && p[j].unicode() < 128) {
        low = low * 10 + (p[j].unicode() - '0');
        ++j;
        ++digits;
        if (low > 100000)
            low = 100000;
    }
    if (digits == 0)
        return 0;
    if (j < p.size() && p[j] == ',') {
        ++j;
        while (j < p.size() && p[j].isDigit() && p[j].unicode() < 128)
            ++j;
    }
    if (j >= p.size() || p[j] != '}')
        return 0;
    allowsZero = low == 0;
    return j + 1 - i;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

} // namespace

QString requiredLiteral(const QString& p)
{
    if (p.contains(QLatin1String("(?")) || p.contains(QLatin1String("(*")))
        return {}; // options or verbs that change how the rest reads
    QString best;
    QString run;
    qsizetype lastStart = -1; // where the run's last character starts in run
    const auto endRun = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
        lastStart = -1;
    };
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == '|')
            return {}; // an alternation at the top: no one run is required
        if (c == '*' || c == '?' || c == '+' || c == '{') {
            bool allowsZero = c != '+';
            qsizetype length = 1;
            if (c == '{') {
                length = countedRepeat(p, i, allowsZero);
                if (length == 0) { // a plain '{'
                    lastStart = run.size();
                    run += c;
                    ++i;
                    continue;
                }
            }
            if (allowsZero && lastStart >= 0)
                run.truncate(lastStart);
            endRun();
            i += length;
            if (i < p.size() && (p[i] == '?' || p[i] == '+')) // lazy or possessive
                ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= p.size())
                return {};
            const QChar e = p[i + 1];
            if (isAsciiAlnum(e) || e.isSurrogate()) {
                endRun(); // a class, an anchor, a code or a back reference
                i += 2;
                // A repeat applies to the escape, not to the run.
                continue;
            }
            lastStart = run.size();
            run += e;
            i += 2;
            continue;
        }
        if (c == '[' || c == '(') {
            endRun();
            i = c == '[' ? skipClass(p, i) : skipGroup(p, i);
            if (i < 0)
                return {};
            continue;
        }
        if (c == '.' || c == '^' || c == '$' || c == ')') {
            endRun();
            ++i;
            continue;
        }
        lastStart = run.size();
        run += c;
        if (c.isHighSurrogate() && i + 1 < p.size()) {
            run += p[i + 1];
            ++i;
        }
        ++i;
    }
    endRun();
    return best;
}

} // namespace search
