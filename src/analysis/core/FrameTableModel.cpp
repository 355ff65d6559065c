/*
 * Presents the frames found by a FrameList as table rows, where m_shown maps each row to the index
 * of a frame in the list. scan moves the list forward and takeNewFrames then filters what it found
 * and inserts the rows, with m_taken marking how far the filter has looked. setFilter goes through
 * the known frames again without rescanning, while restart begins with an empty list. Cell text is
 * made on request, and only decoded content is cached.
 */
#include "analysis/core/FrameTableModel.h"

#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QIODevice>
// std
#include <algorithm>

// The columns before the content are the list's fields, in their order.
static_assert(int(FrameTableModel::TimeColumn) == Analysis::FrameList::TimeField &&
              int(FrameTableModel::ReplyColumn) == Analysis::FrameList::ReplyField &&
              int(FrameTableModel::ContentColumn) == Analysis::FrameList::FieldCount);

namespace {

// Decoded frames kept for painting; beyond that many the cache starts again.
constexpr qsizetype kContentCache = 4096;

} // namespace

FrameTableModel::FrameTableModel(const ProtocolTable& table, const CaptureStore& store,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_store(store), m_rows(store)
{
    // m_rows is declared before m_list, so it is built first and destroyed last, and the list can
    // rely on it throughout. The table stays empty until scan is called.
    m_list = std::make_unique<Analysis::FrameList>(m_table, m_rows);
    m_generation = m_store.generation();
}

FrameTableModel::~FrameTableModel() = default;

void FrameTableModel::restart()
{
    // The filter is kept and applies to the new list as well. The content cache has to go, because
    // its keys are indices into the old list.
    beginResetModel();
    m_list = std::make_unique<Analysis::FrameList>(m_table, m_rows);
    m_generation = m_store.generation();
    m_shown.clear();
    m_shownErrors = 0;
    m_taken = 0;
    m_content.clear();
    endResetModel();
}

bool FrameTableModel::scan(qint64 rows)
{
    const bool done = m_list->scan(rows);
    // Runs also when the scan has just finished, or the frames of the last step would be missing
    // from the table.
    takeNewFrames();
    return done;
}

bool FrameTableModel::current() const
{
    return m_generation == m_store.generation();
}

bool FrameTableModel::hasContent() const
{
    return std::any_of(m_table.begin(), m_table.end(),
                       [](const ProtocolDefinition& p) { return p.Decode != FrameDecoder::None; });
}

void FrameTableModel::setFilter(const FrameFilter& filter)
{
    // A new filter can change any row, so the whole model is reset. m_content stays valid, since
    // it is keyed by list index and not by table row.
    beginResetModel();
    m_filter = filter;
    m_shown.clear();
    m_shownErrors = 0;
    const std::vector<ListedFrame>& frames = m_list->frames();
    // The member itself is the loop counter: it ends at frames.size(), where takeNewFrames goes
    // on.
    for (m_taken = 0; m_taken < frames.size(); ++m_taken) {
        if (m_filter.accepts(frames[m_taken]))
            show(qsizetype(m_taken));
    }
    endResetModel();
}

void FrameTableModel::takeNewFrames()
{
    const std::vector<ListedFrame>& frames = m_list->frames();
    // The last frame taken gets its reply time when the frame after it is found.
    if (m_taken > 0 && !m_shown.empty() && m_shown.back() == qsizetype(m_taken - 1)) {
        // With 10 frames taken and 0, 4 and 9 shown, frame 9 is the last one taken and sits in
        // table row 2. If the filter had rejected it, there would be no cell to refresh.
        const QModelIndex reply = index(int(m_shown.size() - 1), ReplyColumn);
        Q_EMIT dataChanged(reply, reply);
    }
    // The accepted frames are collected first, because beginInsertRows needs their number before
    // m_shown changes. With 5 rows shown and 3 added it announces rows 5 to 7.
    std::vector<qsizetype> added;
    for (; m_taken < frames.size(); ++m_taken) {
        if (m_filter.accepts(frames[m_taken]))
            added.push_back(qsizetype(m_taken));
    }
    if (added.empty())
        return;
    const int first = int(m_shown.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    for (const qsizetype i : added)
        show(i);
    endInsertRows();
}

void FrameTableModel::show(qsizetype frame)
{
    // Callers must be inside a model reset or a row insertion, as this changes the row count
    // without a signal.
    m_shown.push_back(frame);
    m_shownErrors += m_list->frames()[size_t(frame)].check == FrameCheckResult::Damaged ? 1 : 0;
}

std::pair<qint64, int> FrameTableModel::firstByte(int row) const
{
    // The row is not checked and must be below rowCount(). Byte 0 of a stored row is in view
    // column 2.
    const ListedFrame& f = m_list->frames()[size_t(m_shown[size_t(row)])];
    return {f.row, f.column + 2};
}

void FrameTableModel::writeCsv(QIODevice& out, const QString& fileName) const
{
    QByteArray text = Analysis::FrameList::csvHeader().toUtf8() + '\n';
    for (const qsizetype i : m_shown) {
        text += m_list->csvLine(m_list->frames()[size_t(i)]).toUtf8();
        text += '\n';
        // Text is written in pieces of about 1 MiB, so a long list is never held whole in memory.
        // The write after the loop takes the rest, or just the header when no frame is shown.
        if (text.size() >= 1 << 20) {
            WriteAll(out, text.constData(), text.size(), fileName);
            text.clear();
        }
    }
    WriteAll(out, text.constData(), text.size(), fileName);
}

int FrameTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int FrameTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FrameTableModel::text(qsizetype frame, int column) const
{
    const Analysis::FrameList& list = *m_list;
    const ListedFrame& f = list.frames()[size_t(frame)];
    if (column < Analysis::FrameList::FieldCount)
        return list.fieldText(f, column);
    if (column != ContentColumn)
        return {};
    // The cache is filled from const calls while painting, hence mutable.
    const auto cached = m_content.constFind(frame);
    if (cached != m_content.cend())
        return *cached;
    QString content;
    try {
        content = list.content(frame);
    } catch (const IoError&) {
        // A row that cannot be read leaves the content empty.
    }
    if (m_content.size() >= kContentCache)
        m_content.clear();
    // The empty text of a failed read is stored too, so repainting does not try the store again
    // while the entry lasts.
    m_content.insert(frame, content);
    return content;
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index outside the table, which the unchecked access to m_shown below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const qsizetype frame = m_shown[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(frame, index.column());
    case Qt::ToolTipRole:
        return index.column() == ContentColumn ? QVariant(text(frame, index.column())) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == RowColumn || index.column() == ByteColumn ||
                       index.column() == LengthColumn || index.column() == ReplyColumn
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    case CheckRole:
        return int(m_list->frames()[size_t(frame)].check);
    default:
        return {};
    }
}

QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The section number is the index here, so the captions must follow the order of Column.
    static const char* const kCaptions[ColumnCount] = {
        "Čas",        "Směr",     "Řádek",    "Sloupec",      "Délka", "Protokol",
        "Odesílatel", "Příjemce", "Kontrola", "Odpověď [ms]", "Obsah"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kCaptions[section])
                                                 : QVariant();
}
