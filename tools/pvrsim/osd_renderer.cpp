/*
 * Paints the state of an OsdModel into a new picture on each call and keeps nothing between calls.
 * Render clears the picture, picks the drawing functions for the current screen and adds the
 * recording badge last. Most boxes begin with DrawPanel, which paints the frame and an optional
 * title bar, and their text goes on top. The painter is shared and its pen, brush and font are not
 * restored, so each function sets what it needs before drawing.
 */
#include "osd_renderer.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace kavelo;

namespace {

// OSD colours. Pure black is the transparent colour on the wire, so the darkest shade used is a
// very dark grey.
const QColor kPanelTop(0x1E, 0x44, 0x83);
const QColor kPanelBottom(0x0A, 0x1A, 0x3C);
const QColor kBorder(0x8C, 0xB2, 0xE6);
const QColor kTitleBar(0x2D, 0x62, 0xB8);
const QColor kText(0xF4, 0xF6, 0xFA);
const QColor kTextDim(0xB8, 0xC6, 0xDE);
const QColor kAccent(0xFF, 0xC9, 0x28);
const QColor kHighlight(0xF5, 0xB3, 0x01);
const QColor kHighlightText(0x14, 0x14, 0x14);
const QColor kRecordRed(0xE0, 0x20, 0x1C);
const QColor kBadge(0x1A, 0x1A, 0x1A);
const QColor kField(0xF0, 0xF0, 0xF0);
const QColor kFieldText(0x10, 0x10, 0x10);
const QColor kCursor(0x1E, 0x5B, 0xD6);

// Leaves 40 pixels free on the left and right of the 720 pixel picture and 36 below. The viewing
// info box ends at y 340, well above the banner, so both can be seen together.
const QRect kBannerBox(40, 436, 640, 104);
const QRect kViewingInfoBox(80, 170, 560, 170);
const QRect kMenuBox(160, 70, 400, 380);
// Overlaps the middle of the menu and is 30 pixels wider on each side, so it has to be drawn after
// the menu.
const QRect kMenuInfoBox(130, 200, 460, 170);
const QRect kTextEntryBox(100, 170, 520, 220);

} // namespace

OsdRenderer::OsdRenderer() = default;

QFont OsdRenderer::Font(int pixelSize, bool bold) const
{
    QFont font;
    // The second family is used where the first is not installed.
    font.setFamilies({QStringLiteral("Carlito"), QStringLiteral("DejaVu Sans")});
    // Sized in pixels rather than points, so the text fits the fixed boxes whatever the screen
    // resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QImage OsdRenderer::Render(const OsdModel& model) const
{
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. Filling it with 0 makes the whole picture transparent,
    // and that is also the complete result in standby.
    picture.fill(0);
    if (model.Standby())
        return picture;

    QPainter p(&picture);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    switch (model.Screen()) {
    case OsdScreen::Viewing:
        DrawBanner(p, model);
        if (!model.PendingDigits().isEmpty())
            DrawPendingDigits(p, model);
        if (model.InfoVisible())
            DrawInfoBox(p, model, kViewingInfoBox);
        break;
    case OsdScreen::Menu:
        DrawMenu(p, model);
        if (model.InfoVisible())
            DrawInfoBox(p, model, kMenuInfoBox);
        break;
    case OsdScreen::TextEntry:
        DrawTextEntry(p, model);
        break;
    }
    // Comes after the screen switch, so the badge appears on all three screens and on top of their
    // content.
    if (model.Recording())
        DrawRecording(p);
    return picture;
}

void OsdRenderer::DrawPanel(QPainter& p, const QRect& box, const QString& title) const
{
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, kPanelTop);
    fill.setColorAt(1, kPanelBottom);
    p.setPen(QPen(kBorder, 2));
    p.setBrush(fill);
    // The 2 pixel pen is centred on the outline. Moving the outline in by 1 on each side keeps the
    // border inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 10, 10);
    if (title.isEmpty())
        return;

    QPainterPath bar;
    // The bar ends 43 pixels below the top of the box, so callers that pass a title start their
    // content lower than that, from 52 pixels on.
    bar.addRoundedRect(QRectF(box.x() + 3, box.y() + 3, box.width() - 6, 40), 8, 8);
    p.fillPath(bar, kTitleBar);
    p.setPen(kText);
    p.setFont(Font(24, true));
    p.drawText(QRect(box.x() + 18, box.y() + 3, box.width() - 36, 40),
               Qt::AlignVCenter | Qt::AlignLeft, title);
}

void OsdRenderer::DrawBanner(QPainter& p, const OsdModel& model) const
{
    const int channel = model.Channel();
    DrawPanel(p, kBannerBox, QString());

    const QRect numberBox(kBannerBox.x() + 12, kBannerBox.y() + 12, 84, 80);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kPanelBottom);
    p.drawRoundedRect(QRectF(numberBox), 8, 8);
    p.setPen(kAccent);
    p.setFont(Font(44, true));
    p.drawText(numberBox, Qt::AlignCenter, QString::number(channel));

    // QRect::right() is the last column inside the box, here 52 + 84 - 1 = 135, so the text starts
    // at 153. The name's area then ends before the clock's, which starts at 567.
    const int textLeft = numberBox.right() + 18;
    p.setPen(kText);
    p.setFont(Font(30, true));
    p.drawText(QRect(textLeft, kBannerBox.y() + 8, 400, 38), Qt::AlignVCenter | Qt::AlignLeft,
               model.ChannelName(channel));
    p.setFont(Font(28, false));
    p.drawText(QRect(kBannerBox.right() - 112, kBannerBox.y() + 8, 96, 38),
               Qt::AlignVCenter | Qt::AlignRight, model.Clock().toString(QStringLiteral("HH:mm")));

    p.setPen(kTextDim);
    p.setFont(Font(20, false));
    p.drawText(QRect(textLeft, kBannerBox.y() + 48, 500, 28), Qt::AlignVCenter | Qt::AlignLeft,
               model.ProgrammeTimes(channel) + QStringLiteral("   ") +
                   model.ProgrammeTitle(channel));

    const QRect bar(textLeft, kBannerBox.y() + 80, 380, 10);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(kPanelBottom);
    p.drawRect(bar);
    // Multiplies before dividing, since the integer division would otherwise give 0 for anything
    // below 100 percent. The full width is 380 - 3 = 377 pixels, so 25 percent fills 94.
    p.fillRect(QRect(bar.x() + 2, bar.y() + 2,
                     (bar.width() - 3) * model.ProgrammeProgress(channel) / 100, bar.height() - 3),
               kAccent);
}

void OsdRenderer::DrawPendingDigits(QPainter& p, const OsdModel& model) const
{
    const QRect box(48, 40, 120, 64);
    DrawPanel(p, box, QString());
    p.setPen(kAccent);
    p.setFont(Font(44, true));
    // The trailing dash shows that another digit may follow, as in "1-".
    p.drawText(box, Qt::AlignCenter, model.PendingDigits() + QStringLiteral("-"));
}

void OsdRenderer::DrawRecording(QPainter& p) const
{
    const QRect badge(566, 36, 120, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(kBadge);
    p.drawRoundedRect(QRectF(badge), 8, 8);
    p.setBrush(kRecordRed);
    // The badge covers rows 36 to 79, whose middle of 57.5 is rounded down to 57 by center(); the
    // 0.5 puts it back. The dot reaches to 37 pixels from the left edge, and the text starts at
    // 46.
    p.drawEllipse(QPointF(badge.x() + 26, badge.center().y() + 0.5), 11, 11);
    p.setPen(kText);
    p.setFont(Font(26, true));
    p.drawText(badge.adjusted(46, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("REC"));
}

void OsdRenderer::DrawInfoBox(QPainter& p, const OsdModel& model, const QRect& box) const
{
    DrawPanel(p, box, model.InfoTitle());
    p.setPen(kText);
    p.setFont(Font(22, false));
    // Three lines fit into a box 170 pixels high: the last one starts at 56 + 2 * 34 = 124 and
    // ends at 154. A fourth would run past the bottom edge.
    int y = box.y() + 56;
    for (const QString& line : model.InfoLines()) {
        p.drawText(QRect(box.x() + 20, y, box.width() - 40, 30), Qt::AlignVCenter | Qt::AlignLeft,
                   line);
        y += 34;
    }
}

void OsdRenderer::DrawMenu(QPainter& p, const OsdModel& model) const
{
    DrawPanel(p, kMenuBox, QStringLiteral("Main Menu"));
    const QStringList entries = model.MenuEntries();
    // Rows are 46 pixels apart, so the sixth covers y 358 to 398 and clears the hint that starts
    // at 413. A seventh would end at 444 and run into it.
    int y = kMenuBox.y() + 58;
    for (int i = 0; i < entries.size(); ++i) {
        const QRect row(kMenuBox.x() + 14, y, kMenuBox.width() - 28, 40);
        const bool current = i == model.MenuIndex();
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHighlight);
            p.drawRoundedRect(QRectF(row), 6, 6);
        }
        // The highlight is bright, so the selected row needs dark text to stay readable.
        p.setPen(current ? kHighlightText : kText);
        p.setFont(Font(24, current));
        // Numbers shown to the user start at 1, while MenuIndex() starts at 0. The entry is
        // inserted last, so a percent sign in it would not be taken for a placeholder.
        p.drawText(row.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("%1   %2").arg(i + 1).arg(entries[i]));
        y += 46;
    }
    p.setPen(kTextDim);
    p.setFont(Font(18, false));
    p.drawText(QRect(kMenuBox.x() + 20, kMenuBox.bottom() - 36, kMenuBox.width() - 40, 26),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("OK  select      EXIT  back"));
}

void OsdRenderer::DrawTextEntry(QPainter& p, const OsdModel& model) const
{
    DrawPanel(p, kTextEntryBox, QStringLiteral("Rename channel"));
    p.setPen(kTextDim);
    p.setFont(Font(20, false));
    p.drawText(QRect(kTextEntryBox.x() + 24, kTextEntryBox.y() + 52, 460, 28),
               Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Channel %1, new name:").arg(model.Channel()));

    const QRect field(kTextEntryBox.x() + 24, kTextEntryBox.y() + 86, kTextEntryBox.width() - 48,
                      50);
    p.setPen(QPen(kBorder, 2));
    p.setBrush(kField);
    p.drawRect(field);
    // Kept in a variable because the cursor position below is measured with the same font; a
    // different one would move the cursor away from the end of the text.
    const QFont font = Font(28, false);
    p.setFont(font);
    p.setPen(kFieldText);
    const QRect textRect = field.adjusted(12, 0, -12, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, model.EnteredText());
    const int cursorX =
        textRect.x() + QFontMetrics(font).horizontalAdvance(model.EnteredText()) + 2;
    // The limit keeps the 3 pixel cursor inside the field when the name is wider than the field.
    // With no text the cursor stands 2 pixels right of where the text would begin.
    p.fillRect(QRect(qMin(cursorX, field.right() - 6), field.y() + 9, 3, field.height() - 17),
               kCursor);

    p.setPen(kTextDim);
    p.setFont(Font(18, false));
    p.drawText(QRect(kTextEntryBox.x() + 24, kTextEntryBox.bottom() - 60, 470, 24),
               Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Type on the keyboard. Backspace deletes."));
    // Starts 26 pixels below the first hint, whose area is 24 high, so the two lines do not touch.
    p.drawText(QRect(kTextEntryBox.x() + 24, kTextEntryBox.bottom() - 34, 470, 24),
               Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Enter / OK  save      EXIT  cancel"));
}
