#pragma once

#include "analysis/core/FrameList.h"

// Qt
#include <QAbstractTableModel>
#include <QHash>
// std
#include <memory>

class CaptureStore;
class QIODevice;

// The frame list of the capture store as a table, the frames that pass the filter in stored
// order. The list grows as it is scanned (scan), so that a window shows the frames found so
// far while the rest is read.
class FrameTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The list's fields (FrameList::Field) first, in their order.
    enum Column
    {
        TimeColumn,
        DirectionColumn,
        RowColumn,
        ByteColumn,
        LengthColumn,
        ProtocolColumn,
        SenderColumn,
        ReceiverColumn,
        CheckColumn,
        ReplyColumn,
        ContentColumn,
        ColumnCount
    };
    // The frame's FrameCheckResult as an int, in every column.
    static constexpr int CheckRole = Qt::UserRole + 1;

    // The table and the store must outlive the model.
    FrameTableModel(const ProtocolTable& table, const CaptureStore& store,
                    QObject* parent = nullptr);
    ~FrameTableModel() override;

    // Lists the capture anew.
    void restart();
    // Lists about `rows` more stored rows; true when the capture is listed.
    bool scan(qint64 rows);
    [[nodiscard]] bool finished() const { return m_list->finished(); }
    [[nodiscard]] qint64 rowsScanned() const { return m_list->rowsScanned(); }
    [[nodiscard]] qint64 storedRows() const { return m_list->rowCount(); }
    // The store holds the rows the list was made from.
    [[nodiscard]] bool current() const;
    // Whether any protocol has a decoder (the content column says something).
    [[nodiscard]] bool hasContent() const;

    void setFilter(const FrameFilter& filter);
    [[nodiscard]] const FrameFilter& filter() const { return m_filter; }
    [[nodiscard]] qint64 shownFrames() const { return qint64(m_shown.size()); }
    [[nodiscard]] qint64 shownErrors() const { return m_shownErrors; }
    [[nodiscard]] qint64 allFrames() const { return qint64(m_list->frames().size()); }
    [[nodiscard]] qint64 allErrors() const { return m_list->errors(); }

    // The stored row and view column (2..41) of the first byte of the frame in table row `row`.
    [[nodiscard]] std::pair<qint64, int> firstByte(int row) const;
    // The shown frames in the format of `SerScope --frames`. Throws IoError.
    void writeCsv(QIODevice& out, const QString& fileName) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    // Adds the list's new frames that pass the filter.
    void takeNewFrames();
    void show(qsizetype frame);
    [[nodiscard]] QString text(qsizetype frame, int column) const;

    const ProtocolTable& m_table;
    const CaptureStore& m_store;
    StoreRows m_rows;
    std::unique_ptr<Analysis::FrameList> m_list;
    quint64 m_generation = 0;
    FrameFilter m_filter;
    std::vector<qsizetype> m_shown; // indices into the list's frames
    qint64 m_shownErrors = 0;
    size_t m_taken = 0;                          // the list's frames looked at
    mutable QHash<qsizetype, QString> m_content; // decoded frames, read from the store
};
