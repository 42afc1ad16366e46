// Writes Kestro's application icon, the same split-screen symbol the tray shows, as a scalable
// SVG and as PNGs for the icon theme, so the menu entry and the tray look alike.
//
//   kestro_icon_export <output-directory> <size>...
// writes kestro.svg and kestro-<size>.png for each size given (the build lists the theme's).

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SymbolImages.h"
#include "platform/qt/QtImageIconEngine.h"

namespace {

// The icon's colour: the symbol is drawn in one ink, like the tray's template, here a blue that
// reads on light and dark menus alike.
constexpr const char* kInkHex = "#2f6fd0";
const QColor kInk(0x2f, 0x6f, 0xd0);

// A canvas that writes SVG shapes; the picture's y axis points up, SVG's down.
class SvgCanvas : public kestro::Canvas {
public:
    explicit SvgCanvas(double height) : height_(height) {}

    void fillRoundedRect(const kestro::Rect& r, double rx, double ry,
                         const kestro::Color& c) override {
        shape(r, rx, ry) << "fill=\"" << kInkHex << "\" fill-opacity=\"" << c.alpha << "\"/>\n";
    }
    void strokeRoundedRect(const kestro::Rect& r, double rx, double ry, const kestro::Color& c,
                           double lineWidth) override {
        shape(r, rx, ry) << "fill=\"none\" stroke=\"" << kInkHex << "\" stroke-opacity=\""
                         << c.alpha << "\" stroke-width=\"" << lineWidth << "\"/>\n";
    }
    void fillPolygon(const std::vector<kestro::Point>& points, const kestro::Color& c) override {
        out_ << "  <polygon points=\"" << pointList(points) << "\" fill=\"" << kInkHex
             << "\" fill-opacity=\"" << c.alpha << "\"/>\n";
    }
    void strokePolyline(const std::vector<kestro::Point>& points, const kestro::Color& c,
                        double lineWidth) override {
        out_ << "  <polyline points=\"" << pointList(points) << "\" fill=\"none\" stroke=\""
             << kInkHex << "\" stroke-opacity=\"" << c.alpha << "\" stroke-width=\"" << lineWidth
             << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
    }
    kestro::Color accentColor() const override { return {}; }

    std::string text() const { return out_.str(); }

private:
    std::string pointList(const std::vector<kestro::Point>& points) const {
        std::ostringstream list;
        for (const auto& p : points) list << p.x << "," << height_ - p.y << " ";
        return list.str();
    }
    std::ostringstream& shape(const kestro::Rect& r, double rx, double ry) {
        out_ << "  <rect x=\"" << r.minX() << "\" y=\"" << height_ - r.maxY() << "\" width=\""
             << r.width() << "\" height=\"" << r.height() << "\" rx=\"" << rx << "\" ry=\"" << ry
             << "\" ";
        return out_;
    }
    double height_;
    std::ostringstream out_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "kestro_icon_export: not a size: %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: kestro_icon_export <output-directory> <size>...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    auto symbol = kestro::SymbolImages::named("rectangle.split.2x1", "Kestro");
    if (!symbol) return 1;

    // The SVG is drawn at the 64-pixel layout, so its lines are as bold as the large PNGs'.
    const double side = 64;
    SvgCanvas svg(side);
    symbol->draw(svg, kestro::Rect(0, 0, side, side));
    std::ofstream file(dir + "/kestro.svg");
    file << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
         << "\" viewBox=\"0 0 " << side << " " << side << "\">\n"
         << svg.text() << "</svg>\n";
    if (!file) return 1;

    for (int size : sizes) {
        const QImage png = kestro::QtImageIconEngine::render(*symbol, QSize(size, size), kInk);
        const QString path =
            QString::fromStdString(dir + "/kestro-" + std::to_string(size) + ".png");
        if (!png.save(path, "PNG")) return 1;
    }
    return 0;
}
