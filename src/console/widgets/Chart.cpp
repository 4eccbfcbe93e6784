/*
 * Wraps a QCustomPlot and two scroll bars into a chart widget whose curves each drive one graph on
 * the bottom and right axes. A curve keeps its keys in display units (minutes divided by
 * minutesPerUnit_), tracks its own bounds for auto ranging and thins its older flow points. Every
 * change goes through CurveChanged, which arms a single-shot timer, so a burst of changes costs
 * one Replot. Replot fits the axes to the data while the user has not zoomed, then sets symbol
 * spacing, scroll bars and legend. Rectangle zoom, shift-drag panning and the scroll bars move the
 * axes; earlier views are kept in a history that a click outside the plot area steps back through,
 * and a double click clears.
 */
#include "console/widgets/Chart.h"

#include "console/widgets/CurveThinning.h"
#include "program/NumberFormat.h"

#include <qcustomplot.h>

#include <QAction>
#include <QGridLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Fine enough that a scroll bar step never jumps visibly.
constexpr int scrollSteps = 10000;
// A press and release closer than this are a click, not a drag.
constexpr int clickSlop = 4;
// Replots caused by arriving points are gathered into one at most this often.
constexpr int replotIntervalMs = 250;
// Symbols of a dense curve are drawn at most this many symbol widths apart.
constexpr double symbolSpacing = 2.5;

// Any symbol without a case of its own, None included, falls through to no shape.
QCPScatterStyle::ScatterShape Shape(TChartSymbol symbol) {
    switch (symbol) {
    case TChartSymbol::Circle:
        return QCPScatterStyle::ssCircle;
    case TChartSymbol::Square:
        return QCPScatterStyle::ssSquare;
    case TChartSymbol::Triangle:
        return QCPScatterStyle::ssTriangle;
    case TChartSymbol::Diamond:
        return QCPScatterStyle::ssDiamond;
    case TChartSymbol::None:
        break;
    }
    return QCPScatterStyle::ssNone;
}

// A range that QCustomPlot accepts: finite and not empty.
QCPRange Padded(double lower, double upper, double fraction, double emptyHalfWidth) {
    // Inverted ranges also take this branch. For example, 5..5 with emptyHalfWidth 1 gives 4..6,
    // and 0..100 with fraction 0.05 gives -5..105.
    if (upper - lower <= 0)
        return QCPRange(lower - emptyHalfWidth, upper + emptyHalfWidth);
    const double pad = (upper - lower) * fraction;
    return QCPRange(lower - pad, upper + pad);
}

// The curve's value at key, on the straight line between the points either side of it; false in
// a gap. A key beyond the curve's ends is moved to the nearer end.
bool ValueAt(const QCPGraphDataContainer& data, double& key, double& value) {
    // Keys are sorted in the container, so a binary search finds the first point at or after key.
    // For example, points (0,10) and (2,20) give 15 at key 1, and key -1 is moved to 0 with value
    // 10. Non-finite values mark gaps.
    if (data.isEmpty())
        return false;
    const auto after =
        std::lower_bound(data.constBegin(), data.constEnd(), key,
                         [](const QCPGraphData& point, double k) { return point.key < k; });
    if (after == data.constBegin() || after == data.constEnd()) {
        const QCPGraphData& end =
            after == data.constBegin() ? *data.constBegin() : *(data.constEnd() - 1);
        key = end.key;
        value = end.value;
        return std::isfinite(value);
    }
    const QCPGraphData& before = *(after - 1);
    if (!std::isfinite(before.value) || !std::isfinite(after->value))
        return false;
    const double span = after->key - before.key;
    // Equal keys give a zero span, and the later point's value is taken instead of dividing by it.
    value = span > 0 ? before.value + (after->value - before.value) * (key - before.key) / span
                     : after->value;
    return true;
}

// Legend entries are small: fifteen devices have thirty curves.
constexpr int legendPointSize = 7;

} // namespace

// ---- TChartCurve ----

TChartCurve::TChartCurve(TChart& chart, QCPGraph* graph, QColor color, TChartSymbol symbol,
                         bool program)
    : chart_(chart), graph_(graph), color_(color), symbol_(symbol), program_(program),
      minutesPerUnit_(chart.TimeUnitFactor()) {
    // Pen, line and symbol are set at once, so a new curve never shows the graph's default style.
    Restyle();
}

TChartCurve::~TChartCurve() = default;

void TChartCurve::Restyle() {
    // Program curves are drawn thinner and never carry symbols.
    graph_->setPen(QPen(color_, program_ ? 2 : 3));
    graph_->setLineStyle(QCPGraph::lsLine);
    if (program_ || symbol_ == TChartSymbol::None) {
        graph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    } else {
        graph_->setScatterStyle(QCPScatterStyle(Shape(symbol_), QPen(Qt::black, 2), QBrush(color_),
                                                TChart::SymbolSize));
    }
}

void TChartCurve::Extend(double x, double y) {
    // Non-finite points are still plotted as gaps but never widen the bounds used for auto
    // ranging.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (!hasBounds_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        hasBounds_ = true;
        return;
    }
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
}

// Needed after keys are rescaled, since the old bounds are in the old unit.
void TChartCurve::RecomputeBounds() {
    hasBounds_ = false;
    for (const QCPGraphData& point : *graph_->data())
        Extend(point.key, point.value);
}

void TChartCurve::AddXY(double x, double y) {
    // x comes in minutes and is stored in display units. For example, 120 minutes at 60 minutes
    // per unit is stored as 2.
    const double shown = x / minutesPerUnit_;
    graph_->addData(shown, y);
    Extend(shown, y);
    // Thinning works in minutes and only on flow curves; a non-finite x skips it.
    if (!program_ && std::isfinite(x))
        ThinOldPoints(x);
    chart_.CurveChanged();
}

void TChartCurve::ThinOldPoints(double newest_min) {
    // Points older than FullDetailSpan_min are thinned once with the fine tolerance.
    ThinPointsBelow(newest_min - FullDetailSpan_min, ThinningTolerance_pct, thinnedBelow_min_);
    // Thinned again, the curve keeps within the sum of both tolerances of the points that came.
    ThinPointsBelow(newest_min - CoarseSpan_min, CoarseTolerance_pct - ThinningTolerance_pct,
                    coarseBelow_min_);
}

// thinnedBelow_min is the time in minutes up to which points were already thinned, and minus
// infinity means none yet. Work waits for at least ThinningChunk_min of new old points. For
// example, with the mark at 0 and the limit at 30 the chunk 0..30 is thinned and the mark becomes
// 30; a later limit of 35 is not enough until the chunk size is reached again.
void TChartCurve::ThinPointsBelow(double limit_min, double tolerance, double& thinnedBelow_min) {
    QCPGraphDataContainer& data = *graph_->data();
    if (!std::isfinite(thinnedBelow_min)) {
        // Nothing to thin until the curve reaches back past the limit.
        if (data.isEmpty() || data.constBegin()->key * minutesPerUnit_ >= limit_min)
            return;
        thinnedBelow_min = data.constBegin()->key * minutesPerUnit_;
    }
    if (limit_min - thinnedBelow_min < ThinningChunk_min)
        return;
    const double from = thinnedBelow_min / minutesPerUnit_;
    const double limit = limit_min / minutesPerUnit_;
    // The points before the chunk stay as they are, and so do those after it.
    QVector<QCPGraphData> kept;
    kept.reserve(data.size());
    std::vector<TCurvePoint> chunk;
    auto it = data.constBegin();
    for (; it != data.constEnd() && it->key < from; ++it)
        kept.push_back(*it);
    for (; it != data.constEnd() && it->key < limit; ++it)
        chunk.push_back({it->key, it->value});
    for (const TCurvePoint& point : ThinCurvePoints(chunk, tolerance))
        kept.push_back(QCPGraphData(point.X, point.Y));
    for (; it != data.constEnd(); ++it)
        kept.push_back(*it);
    kept.squeeze();
    // The vector is handed over as already sorted by key, so the thinned points must keep their
    // order.
    data.set(kept, true);
    thinnedBelow_min = limit_min;
}

void TChartCurve::Clear() {
    graph_->data()->clear();
    hasBounds_ = false;
    // Resetting both marks to minus infinity makes thinning start again from the first new point.
    thinnedBelow_min_ = -std::numeric_limits<double>::infinity();
    coarseBelow_min_ = -std::numeric_limits<double>::infinity();
    chart_.CurveChanged();
}

void TChartCurve::SetVisible(bool visible) {
    // An unchanged state causes no replot; the same applies to the setters below.
    if (graph_->visible() == visible)
        return;
    graph_->setVisible(visible);
    chart_.CurveChanged();
}

bool TChartCurve::IsVisible() const {
    return graph_->visible();
}

void TChartCurve::SetColor(QColor color) {
    if (color == color_)
        return;
    color_ = color;
    Restyle();
    chart_.CurveChanged();
}

void TChartCurve::SetSymbol(TChartSymbol symbol) {
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    Restyle();
    chart_.CurveChanged();
}

void TChartCurve::SetName(const QString& name) {
    if (name == graph_->name())
        return;
    graph_->setName(name);
    chart_.CurveChanged();
}

QString TChartCurve::Name() const {
    return graph_->name();
}

// Rejects zero, negative, non-finite and unchanged units.
void TChartCurve::ScaleX(double minutesPerUnit) {
    if (!(minutesPerUnit > 0) || !std::isfinite(minutesPerUnit) ||
        minutesPerUnit == minutesPerUnit_)
        return;
    // For example, a key of 2 at 60 minutes per unit becomes 120 at 1 minute per unit, a factor of
    // 60.
    const double factor = minutesPerUnit_ / minutesPerUnit;
    for (QCPGraphData& point : *graph_->data())
        point.key *= factor;
    minutesPerUnit_ = minutesPerUnit;
    RecomputeBounds();
    chart_.CurveChanged();
}

int TChartCurve::PointCount() const {
    return graph_->dataCount();
}

// ---- TChart ----

TChart::TChart(QWidget* parent) : QWidget(parent) {
    // The plot fills cell 0,0, the vertical bar sits to its right and the horizontal bar below it.
    plot_ = new QCustomPlot(this);
    plot_->setObjectName("Plot");
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    horizontal_->setObjectName("ScrollBarX");
    vertical_ = new QScrollBar(Qt::Vertical, this);
    vertical_->setObjectName("ScrollBarY");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plot_, 0, 0);
    layout->addWidget(vertical_, 0, 1);
    layout->addWidget(horizontal_, 1, 0);

    plot_->setBackground(Qt::white);
    plot_->setNoAntialiasingOnDrag(true);
    // Thick lines of thousands of segments: joins drawn the fast way cost a fraction.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    const QFont captionFont("DejaVu Serif", 10, QFont::Bold);
    const QFont numberFont("DejaVu Sans", 8, QFont::Bold);
    const QColor captionColor(128, 0, 0);
    const QColor numberColor(0, 0, 128);
    // Only the right y axis is shown, and every curve is placed on it in AddCurve.
    plot_->yAxis->setVisible(false);
    plot_->yAxis2->setVisible(true);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis2}) {
        axis->setLabelFont(captionFont);
        axis->setLabelColor(captionColor);
        axis->setTickLabelFont(numberFont);
        axis->setTickLabelColor(numberColor);
    }
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->xAxis2, plot_->yAxis2})
        axis->grid()->setVisible(false);
    plot_->xAxis->setRange(0, 10);
    plot_->yAxis2->setRange(0, 100);

    QCPAxisRect* area = plot_->axisRect();
    // Dragging and zooming move the bottom and right axes, the ones the curves use.
    area->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    area->setRangeDragAxes(plot_->xAxis, plot_->yAxis2);
    area->setRangeZoomAxes(plot_->xAxis, plot_->yAxis2);
    plot_->setInteraction(QCP::iRangeDrag, true);
    // With a custom mode the rectangle is only reported through accepted, so RectangleSelected can
    // keep the history before zooming.
    plot_->setSelectionRectMode(QCP::srmCustom);

    connect(plot_, &QCustomPlot::mousePress, this, &TChart::MousePressed);
    connect(plot_, &QCustomPlot::mouseRelease, this, &TChart::MouseReleased);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { ResetZoom(); });
    connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QInputEvent*) { RectangleSelected(rect); });
    // Any range change, whether from dragging, zooming or code, refreshes the scroll bars.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { UpdateScrollBars(); });
    connect(plot_->yAxis2, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { UpdateScrollBars(); });
    connect(horizontal_, &QScrollBar::valueChanged, this,
            [this](int value) { ScrollTo(Qt::Horizontal, value); });
    connect(vertical_, &QScrollBar::valueChanged, this,
            [this](int value) { ScrollTo(Qt::Vertical, value); });

    // The curves' tips follow the pointer without a button held.
    plot_->setMouseTracking(true);
    // The filter turns Qt's tooltip events into curve tips as well.
    plot_->installEventFilter(this);
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() == Qt::NoButton)
            ShowTip(event->pos());
    });

    // Graphs enter the legend only through UpdateLegend, which lists just visible, named curves.
    plot_->setAutoAddPlottableToLegend(false);
    plot_->legend->setVisible(false);
    QFont legendFont("DejaVu Sans", legendPointSize);
    plot_->legend->setFont(legendFont);
    plot_->legend->setBrush(QColor(255, 255, 255, 220));
    plot_->legend->setBorderPen(QPen(QColor(160, 160, 160)));
    plot_->legend->setRowSpacing(0);
    plot_->legend->setColumnSpacing(8);
    // Rows first: entries fill a column down to the wrap count set in UpdateLegend, then start the
    // next column.
    plot_->legend->setFillOrder(QCPLayoutGrid::foRowsFirst, false);
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    legendAction_ = new QAction(QStringLiteral("Show Legend"), this);
    legendAction_->setObjectName("ShowLegend");
    legendAction_->setCheckable(true);
    connect(legendAction_, &QAction::toggled, this, [this](bool shown) {
        plot_->legend->setVisible(shown);
        Replot();
    });
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName("ChartContextMenu");
    contextMenu_->addAction(legendAction_);
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { contextMenu_->popup(plot_->mapToGlobal(pos)); });

    // Single shot, so each burst of changes replots once when the interval ends.
    replotTimer_.setSingleShot(true);
    replotTimer_.setInterval(replotIntervalMs);
    connect(&replotTimer_, &QTimer::timeout, this, &TChart::Replot);
    UpdateScrollBars();
}

TChart::~TChart() {
    // The curves refer to graphs the plot owns: let them go first.
    curves_.clear();
}

// The chart owns the curve; the returned pointer stays valid until RemoveCurve or the chart's
// destruction.
TChartCurve* TChart::AddCurve(QColor color, TChartSymbol symbol, bool program) {
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, plot_->yAxis2);
    graph->setAdaptiveSampling(true);
    curves_.push_back(
        std::unique_ptr<TChartCurve>(new TChartCurve(*this, graph, color, symbol, program)));
    CurveChanged();
    return curves_.back().get();
}

// An unknown pointer is ignored. The graph is taken before the curve is destroyed, and only then
// removed from the plot.
void TChart::RemoveCurve(TChartCurve* curve) {
    const auto it = std::find_if(curves_.begin(), curves_.end(),
                                 [curve](const auto& held) { return held.get() == curve; });
    if (it == curves_.end())
        return;
    QCPGraph* graph = (*it)->graph_;
    curves_.erase(it);
    plot_->removeGraph(graph);
    CurveChanged();
}

void TChart::SetXCaption(const QString& caption) {
    plot_->xAxis->setLabel(caption);
    CurveChanged();
}

void TChart::SetYCaption(const QString& caption) {
    plot_->yAxis2->setLabel(caption);
    CurveChanged();
}

QString TChart::XCaption() const {
    return plot_->xAxis->label();
}

QString TChart::YCaption() const {
    return plot_->yAxis2->label();
}

// Curves created later read the new factor in their constructor. For example, going from 1 to 60
// minutes per unit gives a factor of 1/60, so a zoomed view of 0..120 becomes 0..2.
void TChart::SetTimeUnitFactor(double minutesPerUnit) {
    if (!(minutesPerUnit > 0) || !std::isfinite(minutesPerUnit))
        return;
    const double factor = minutesPerUnit_ / minutesPerUnit;
    minutesPerUnit_ = minutesPerUnit;
    for (const auto& curve : curves_)
        curve->ScaleX(minutesPerUnit);
    // A zoomed view keeps showing the same stretch of time; the steps back are in the old unit.
    if (!autoRange_) {
        const QCPRange x = plot_->xAxis->range();
        plot_->xAxis->setRange(x.lower * factor, x.upper * factor);
    }
    for (TView& view : history_) {
        view.XLower *= factor;
        view.XUpper *= factor;
    }
    CurveChanged();
}

void TChart::CurveChanged() {
    // A running timer is not restarted, so a steady stream of points still replots every interval
    // instead of being put off forever.
    if (!replotTimer_.isActive())
        replotTimer_.start();
}

void TChart::Replot() {
    replotTimer_.stop();
    // Ranges come first because symbol skips and scroll bars both depend on them.
    if (autoRange_)
        ApplyAutoRange();
    UpdateScatterSkips();
    UpdateScrollBars();
    UpdateLegend();
    plot_->replot();
}

bool TChart::IsLegendVisible() const {
    return plot_->legend->visible();
}

void TChart::UpdateLegend() {
    QCPLegend& legend = *plot_->legend;
    if (!legend.visible())
        return;
    legend.clearItems();
    // Columns side by side once a column would be taller than the plot area.
    const int rowHeight = QFontMetrics(legend.font()).height() + 2;
    // For example, a plot area 412 pixels high with 16-pixel rows gives (412 - 12) / 16 = 25
    // entries per column.
    legend.setWrap(std::max(1, (plot_->axisRect()->height() - 12) / rowHeight));
    for (const auto& curve : curves_)
        if (curve->IsVisible() && !curve->Name().isEmpty())
            curve->graph_->addToLegend();
}

QString TChart::TipAt(const QPoint& pos) const {
    // The search starts at the plot's selection tolerance, so only a curve within that many pixels
    // gets a tip; on equal distances the later curve wins.
    const TChartCurve* nearest = nullptr;
    double nearestDistance = plot_->selectionTolerance();
    for (const auto& curve : curves_) {
        if (!curve->IsVisible() || curve->PointCount() == 0)
            continue;
        const double distance = curve->graph_->selectTest(QPointF(pos), false);
        if (distance >= 0 && distance <= nearestDistance) {
            nearest = curve.get();
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return QString();
    // The key is taken from the pointer's x, not from the point the selection test found, and
    // ValueAt may move it onto the curve's end.
    double key = plot_->xAxis->pixelToCoord(pos.x());
    double value = 0;
    if (!ValueAt(*nearest->graph_->data(), key, value))
        return QString();
    const QStringList lines = {
        nearest->Name().isEmpty() ? QStringLiteral("Curve") : nearest->Name(),
        XCaption() + ": " + QString::fromStdString(FormatPicture(key, "0.###")),
        YCaption() + ": " + QString::fromStdString(FormatPicture(value, "0.##")),
    };
    // Names and captions are escaped because the tip is shown as rich text; white-space:pre keeps
    // their spaces.
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    return QStringLiteral("<p style='white-space:pre'>") + escaped.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

void TChart::ShowTip(const QPoint& pos) {
    const QString tip = TipAt(pos);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(plot_->mapToGlobal(pos), tip, plot_);
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::ToolTip) {
        ShowTip(static_cast<QHelpEvent*>(event)->pos());
        // Returning true consumes the event, so Qt adds no tooltip of its own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Hidden curves and curves with no finite point do not count. The outputs are left untouched when
// false is returned.
bool TChart::DataBounds(double& minX, double& maxX, double& minY, double& maxY) const {
    bool any = false;
    for (const auto& curve : curves_) {
        if (!curve->IsVisible() || !curve->hasBounds_)
            continue;
        if (!any) {
            minX = curve->minX_;
            maxX = curve->maxX_;
            minY = curve->minY_;
            maxY = curve->maxY_;
            any = true;
            continue;
        }
        minX = std::min(minX, curve->minX_);
        maxX = std::max(maxX, curve->maxX_);
        minY = std::min(minY, curve->minY_);
        maxY = std::max(maxY, curve->maxY_);
    }
    return any;
}

void TChart::ApplyAutoRange() {
    double minX, maxX, minY, maxY;
    if (!DataBounds(minX, maxX, minY, maxY)) {
        plot_->xAxis->setRange(0, 10);
        plot_->yAxis2->setRange(0, 100);
        return;
    }
    // x gets no padding, y gets 5 percent each side. For example, 20..80 becomes 17..83, and a
    // single value v becomes v-1..v+1.
    plot_->xAxis->setRange(Padded(minX, maxX, 0, 1));
    plot_->yAxis2->setRange(Padded(minY, maxY, 0.05, 1));
}

void TChart::UpdateScatterSkips() {
    // Symbols are the costly part of a replot: a dense curve shows only as many as fit side by
    // side, which also keeps them readable.
    const double width = std::max(1, plot_->axisRect()->width());
    // fitting is how many symbols fit across the plot area, never fewer than one.
    const double fitting = std::max(1.0, width / (TChart::SymbolSize * symbolSpacing));
    const QCPRange x = plot_->xAxis->range();
    for (const auto& curve : curves_) {
        QCPGraph* graph = curve->graph_;
        if (graph->scatterStyle().isNone())
            continue;
        const auto data = graph->data();
        const auto begin = data->findBegin(x.lower);
        const auto end = data->findEnd(x.upper);
        const double shown = double(end - begin);
        // Points in view between findBegin and findEnd count. For example, with 100 fitting and
        // 450 shown the skip is ceil(4.5) - 1 = 4, so every fifth point gets a symbol.
        graph->setScatterSkip(std::max(0, int(std::ceil(shown / fitting)) - 1));
    }
}

TChart::TView TChart::CurrentView() const {
    const QCPRange x = plot_->xAxis->range();
    const QCPRange y = plot_->yAxis2->range();
    return TView{x.lower, x.upper, y.lower, y.upper, autoRange_};
}

void TChart::PushHistory() {
    history_.push_back(CurrentView());
    // Only the newest MaxZoomSteps views are kept, and the oldest are dropped first.
    while (int(history_.size()) > MaxZoomSteps)
        history_.pop_front();
}

void TChart::Restore(const TView& view) {
    // The auto flag is restored too, so a view that followed the data follows it again.
    autoRange_ = view.Auto;
    plot_->xAxis->setRange(view.XLower, view.XUpper);
    plot_->yAxis2->setRange(view.YLower, view.YUpper);
    Replot();
}

bool TChart::ZoomBack() {
    if (history_.empty())
        return false;
    const TView view = history_.back();
    history_.pop_back();
    Restore(view);
    return true;
}

void TChart::ResetZoom() {
    // Clears every step back and lets Replot fit the axes to the data again.
    history_.clear();
    autoRange_ = true;
    Replot();
}

void TChart::SetXRange(double lower, double upper) {
    // Empty, inverted or non-finite ranges are ignored. The y axis stays where it is, since auto
    // ranging is switched off, and no history step is kept.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower))
        return;
    autoRange_ = false;
    plot_->xAxis->setRange(lower, upper);
    Replot();
}

double TChart::XLower() const {
    return plot_->xAxis->range().lower;
}
double TChart::XUpper() const {
    return plot_->xAxis->range().upper;
}
double TChart::YLower() const {
    return plot_->yAxis2->range().lower;
}
double TChart::YUpper() const {
    return plot_->yAxis2->range().upper;
}

void TChart::MousePressed(QMouseEvent* event) {
    pressPos_ = event->pos();
    // A press outside the axis rectangle neither draws a rectangle nor pans, and a left click
    // there steps back on release.
    pressOutside_ = !plot_->axisRect()->rect().contains(event->pos());
    panning_ = false;
    if (pressOutside_ || event->button() != Qt::LeftButton) {
        plot_->setSelectionRectMode(QCP::srmNone);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Without a selection rectangle the press goes to the plot area, which drags.
        plot_->setSelectionRectMode(QCP::srmNone);
        panning_ = true;
        beforePan_ = CurrentView();
        // Auto ranging stops during the pan so arriving points do not move the view under the
        // pointer.
        autoRange_ = false;
    } else {
        plot_->setSelectionRectMode(QCP::srmCustom);
    }
}

void TChart::MouseReleased(QMouseEvent* event) {
    // Both press and release are in plot widget coordinates, and less than clickSlop pixels of
    // travel counts as a click.
    const bool click = (event->pos() - pressPos_).manhattanLength() < clickSlop;
    if (pressOutside_ && click && event->button() == Qt::LeftButton)
        ZoomBack();
    if (panning_) {
        const TView now = CurrentView();
        // A drag moves both ends of a range together, so comparing the lower ends shows whether
        // the view moved.
        if (now.XLower != beforePan_.XLower || now.YLower != beforePan_.YLower) {
            history_.push_back(beforePan_);
            while (int(history_.size()) > MaxZoomSteps)
                history_.pop_front();
        } else {
            // A shift click that did not move gets back the auto flag the press switched off.
            autoRange_ = beforePan_.Auto;
        }
        panning_ = false;
    }
}

void TChart::RectangleSelected(const QRect& rect) {
    // The rectangle is clipped to the plot area; one narrower or lower than clickSlop pixels is
    // ignored.
    const QRect area = rect.normalized().intersected(plot_->axisRect()->rect());
    if (area.width() < clickSlop || area.height() < clickSlop)
        return;
    PushHistory();
    autoRange_ = false;
    plot_->xAxis->setRange(plot_->xAxis->pixelToCoord(area.left()),
                           plot_->xAxis->pixelToCoord(area.right()));
    // Pixel y grows downward, so the bottom edge gives the lower value.
    plot_->yAxis2->setRange(plot_->yAxis2->pixelToCoord(area.bottom()),
                            plot_->yAxis2->pixelToCoord(area.top()));
    Replot();
}

void TChart::UpdateScrollBars() {
    // The flag blocks recursion: setValue below emits valueChanged, and ScrollTo returns at once
    // while it is set.
    if (updatingScrollBars_)
        return;
    updatingScrollBars_ = true;
    const QCPRange x = plot_->xAxis->range();
    const QCPRange y = plot_->yAxis2->range();
    double minX = x.lower, maxX = x.upper, minY = y.lower, maxY = y.upper;
    double dataMinX, dataMaxX, dataMinY, dataMaxY;
    // The scrollable extent is the union of the current view and the visible data.
    if (DataBounds(dataMinX, dataMaxX, dataMinY, dataMaxY)) {
        minX = std::min(minX, dataMinX);
        maxX = std::max(maxX, dataMaxX);
        minY = std::min(minY, dataMinY);
        maxY = std::max(maxY, dataMaxY);
    }
    extentXLower_ = minX;
    extentXSize_ = maxX - minX;
    extentYUpper_ = maxY;
    extentYSize_ = maxY - minY;

    const auto place = [](QScrollBar* bar, double offset, double view, double extent) {
        // A view that covers the whole extent leaves nothing to scroll, and the bar is given an
        // empty range.
        if (!(extent > 0) || view >= extent) {
            bar->setRange(0, 0);
            bar->setPageStep(scrollSteps);
            bar->setValue(0);
            return;
        }
        // For example, an extent of 0..100 with a view of 25..50 gives a page of 2500 steps, a
        // range of 0..7500 and a value of 2500.
        const int page = std::clamp(int(std::lround(scrollSteps * view / extent)), 1, scrollSteps);
        bar->setRange(0, scrollSteps - page);
        bar->setPageStep(page);
        bar->setSingleStep(std::max(1, page / 10));
        bar->setValue(int(std::lround(scrollSteps * offset / extent)));
    };
    place(horizontal_, x.lower - minX, x.size(), extentXSize_);
    // The vertical offset is measured from the top, where the bar's value is 0.
    place(vertical_, maxY - y.upper, y.size(), extentYSize_);
    updatingScrollBars_ = false;
}

void TChart::ScrollTo(Qt::Orientation orientation, int value) {
    if (updatingScrollBars_)
        return;
    // setRange below emits rangeChanged, and the set flag makes UpdateScrollBars skip it, so the
    // extents stay fixed while a bar is dragged.
    updatingScrollBars_ = true;
    autoRange_ = false;
    if (orientation == Qt::Horizontal) {
        const double size = plot_->xAxis->range().size();
        // This inverts the mapping in UpdateScrollBars and keeps the view's size.
        const double lower = extentXLower_ + value * extentXSize_ / scrollSteps;
        plot_->xAxis->setRange(lower, lower + size);
    } else {
        const double size = plot_->yAxis2->range().size();
        const double upper = extentYUpper_ - value * extentYSize_ / scrollSteps;
        plot_->yAxis2->setRange(upper - size, upper);
    }
    updatingScrollBars_ = false;
    // The plot is redrawn directly rather than through Replot, since auto ranging is off and the
    // legend is unchanged.
    UpdateScatterSkips();
    plot_->replot();
}
