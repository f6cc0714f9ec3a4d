#pragma once
// The line of facts under a title on the pages of one title: a star with the
// rating, then short texts (year, duration, seasons, genre), each shown only
// when it is not empty, wrapping when the line is full.
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

class FactsLine final : public QWidget {
    Q_OBJECT
public:
    // `texts`: how many texts follow the rating.
    FactsLine(int texts, int maxWidth, QWidget* parent = nullptr);

    // Empty: no star.
    void setRating(const QString& rating);
    void setText(int index, const QString& text);
    // As shown, pieces joined with " · "; the rating's star is "★".
    [[nodiscard]] QString text() const;

private:
    QWidget* _ratingBox;
    QLabel* _rating;
    QList<QLabel*> _texts;
};
