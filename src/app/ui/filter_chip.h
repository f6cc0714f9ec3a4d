#pragma once
// A pill that filters a list: accent when selected, bold then; a surface
// fill while highlighted. A click or Enter runs its tap action.
#include "ui/hoverable.h"

#include <QString>

class FilterChip final : public Hoverable {
    Q_OBJECT
public:
    explicit FilterChip(const QString& label, bool selected = false, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] bool selected() const { return _selected; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;

private:
    QString _label;
    bool _selected;
};
