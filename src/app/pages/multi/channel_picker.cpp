/*
 * Offers the live channels in a dialog, with categories on the left, channels on the right and a
 * search field above. The chosen category and the query held by _rows decide what is listed.
 * Choosing, typing and catalogue changes each update that state and end in _show, which brings the
 * list, the marked category and the empty notice into line. Activating a row emits the channel and
 * closes the dialog.
 */
#include "pages/multi/channel_picker.h"

#include "core/catalog.h"
#include "frame/seen_content.h"
#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/category_list.h"
#include "ui/channel_list.h"
#include "ui/common.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace multi_screen {

ChannelPicker::ChannelPicker(QWidget* anchor, const Catalog& catalog, ImageCache* images, NowNext* nowNext)
    : Dialog(anchor), _catalog(catalog), _search(new TextField(QString())), _categories(new CategoryList),
      _right(new QStackedWidget), _list(new ChannelList(images, _rows)),
      _empty(new EmptyState(Icon::tvOff, QStringLiteral("No hay canales aquí")))
{
    setObjectName(QStringLiteral("channelPicker"));
    setBoxWidth(boxWidth);
    setBoxHeight(boxHeight);
    _rows.setPlainMatch(true);
    _list->setPlain(true);
    _list->setNowNext(nowNext);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(
        brandLabel(QStringLiteral("Elegir canal"), brandFont(Brand::TextPx::dialogTitle, QFont::Bold), Brand::text));
    _search->setHint(QStringLiteral("Buscar canal…"));
    _search->setLeadingIcon(Icon::search);
    header->addWidget(_search, 1);
    auto* close = new IconButton(Icon::close, 40);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setToolTip(QStringLiteral("Cerrar"));
    header->addWidget(close);
    body()->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    _categories->setFixedWidth(CategoryList::columnWidth);
    columns->addWidget(_categories);
    _right->addWidget(_list);
    _right->addWidget(_empty);
    columns->addWidget(_right, 1);
    body()->addLayout(columns, 1);

    connect(close, &QAbstractButton::clicked, this, &Dialog::reject);
    connect(_categories, &CategoryList::chosen, this, [this](const QString& id) {
        // A category ends the search.
        _search->setText(QString());
        // Comes after the field is emptied because _choose replaces only the source of _rows and
        // leaves its query alone; dropping the query is the work of _setQuery.
        _choose(id);
    });
    connect(_search, &TextField::textChanged, this, [this](const QString& text) { _setQuery(text); });
    connect(_list, &ChannelList::activated, this, [this](int row) {
        if (row < 0 || row >= _rows.size())
            return;
        // Emitted before accept, so listeners receive the channel before the dialog finishes.
        emit picked(_rows.at(row));
        accept();
    });
    // Key presses reach the inner line edit, which has the focus while typing, so the filter sits
    // there and not on the surrounding field.
    _search->lineEdit()->installEventFilter(this);

    _reload();
    whenSeenContentChanges(catalog, this, [this] { _reload(); });
}

// The columns from what the catalogue shows now: the category chosen stays
// while it is listed, and the search runs again over the channels left.
void ChannelPicker::_reload()
{
    const QList<Category>& all = _catalog.liveCategories();
    std::vector<CategoryEntry> entries;
    bool listed = false;
    for (const Category& c : all) {
        entries.push_back({c.categoryId, c.categoryName, -1});
        listed = listed || c.categoryId == _category;
    }
    _categories->setEntries(std::move(entries));
    // If "7" was chosen and only "3" and "5" remain, "3" takes over; with no categories at all the
    // id becomes empty, which later means an empty list.
    if (!listed)
        _category = all.isEmpty() ? QString() : all.first().categoryId;
    // Needs the category settled first, since an empty field makes it list that category. Going
    // through _choose instead would swap a running search's source for one category.
    _setQuery(_search->text());
}

ChannelPicker::~ChannelPicker() = default;

bool ChannelPicker::emptyShown() const
{
    return _right->currentWidget() == _empty;
}

void ChannelPicker::_choose(const QString& categoryId)
{
    _category = categoryId;
    // An empty id stands for no category and gives an empty list without asking the catalogue.
    _rows.setSource(categoryId.isEmpty() ? Items<LiveChannel>() : _catalog.liveIn(categoryId));
    _show();
}

void ChannelPicker::_setQuery(const QString& text)
{
    // Spaces alone count as no search, so typing "  " keeps the category's list.
    const QString query = text.trimmed();
    // A search runs over every channel; without one the category's list is
    // back. The query goes last so the names are read once.
    _rows.setQuery(QString());
    _rows.setSource(query.isEmpty() ? (_category.isEmpty() ? Items<LiveChannel>() : _catalog.liveIn(_category))
                                    : _catalog.live());
    _rows.setQuery(query);
    _show();
}

// Call it only after _rows has its new source and query, as everything here is read from them.
void ChannelPicker::_show()
{
    // The category is marked only while it is what the list shows.
    _categories->setSelected(_rows.query().isEmpty() ? _category : QString());
    // The list learns of the new rows before it scrolls, so the scroll applies to them and not to
    // the previous ones.
    _list->rowsChanged();
    _list->scrollToTop();
    // The notice serves both an empty category and a search without matches. The cast gives the
    // two branches a common type.
    _right->setCurrentWidget(_rows.isEmpty() ? static_cast<QWidget*>(_empty) : _list);
}

// Down from the field goes into the list.
bool ChannelPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _search->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // With no rows the key takes the normal path and the focus stays in the field; otherwise
        // row 0 is sure to exist, and returning true keeps the key from the line edit.
        if (key->key() == Qt::Key_Down && !_rows.isEmpty()) {
            _list->setFocus(Qt::TabFocusReason);
            _list->setCurrent(0);
            return true;
        }
    }
    return Dialog::eventFilter(watched, event);
}

} // namespace multi_screen
