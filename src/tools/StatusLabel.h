#pragma once
#include <QString>
#include <QWidget>

namespace tools {

// A one-line status text ("Wrapped to the top · 1,204 of 9,731", "1,500 lines shown") that
// keeps its words when room is short: it asks for the room of its whole text, and only when
// given less does it shorten its longest counts in their middle ("1,2…31"), down to a digit
// either side. Only a text that still does not fit then is cut at its end; the tooltip always
// holds the whole text.
class StatusLabel : public QWidget {
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // What is drawn at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // text shortened, as above, to fit width pixels of metrics.
    static QString fitted(const QString& text, const QFontMetrics& metrics, int width);
    // text with every count shortened as far as it goes.
    static QString shortest(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace tools
