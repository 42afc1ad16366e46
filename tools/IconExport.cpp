// Writes Kestro's application icon, the same split-screen symbol the tray shows, as a scalable
// SVG and as PNGs for the icon theme, so the menu entry and the tray look alike; and the tray's
// symbolic icon, kestro-tray-symbolic.svg, that panels recolour.
//
//   kestro_icon_export <output-directory> <size>...
// writes kestro.svg, kestro-tray-symbolic.svg and kestro-<size>.png for each size given (the
// build lists the theme's).

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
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

// The tray's symbolic icon, for panels that draw their icons from the icon theme. Panels recolour
// such an icon to their own text colour: GTK's by filling every shape with it (so outlines are
// written as filled rings, never as strokes), KDE's through the ColorScheme-Text class. A panel
// that does neither shows this grey, which reads on light panels and dark ones alike.
constexpr const char* kSymbolicHex = "#808080";

// A rounded rectangle as a closed SVG path, y already flipped.
std::string roundedPath(double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    std::ostringstream p;
    p << "M" << x + r << "," << y << " H" << x + w - r << " A" << r << "," << r << " 0 0 1 "
      << x + w << "," << y + r << " V" << y + h - r << " A" << r << "," << r << " 0 0 1 "
      << x + w - r << "," << y + h << " H" << x + r << " A" << r << "," << r << " 0 0 1 " << x
      << "," << y + h - r << " V" << y + r << " A" << r << "," << r << " 0 0 1 " << x + r << ","
      << y << " Z ";
    return p.str();
}

// A canvas that writes the symbolic icon: filled shapes only, in the colour the panel gives.
class SymbolicSvgCanvas : public kestro::Canvas {
public:
    explicit SymbolicSvgCanvas(double height) : height_(height) {}

    void fillRoundedRect(const kestro::Rect& r, double rx, double, const kestro::Color&) override {
        path(roundedPath(r.minX(), height_ - r.maxY(), r.width(), r.height(), rx));
    }
    void strokeRoundedRect(const kestro::Rect& r, double rx, double, const kestro::Color&,
                           double lineWidth) override {
        const double h = lineWidth / 2;
        path(roundedPath(r.minX() - h, height_ - r.maxY() - h, r.width() + lineWidth,
                         r.height() + lineWidth, rx + h) +
             roundedPath(r.minX() + h, height_ - r.maxY() + h, r.width() - lineWidth,
                         r.height() - lineWidth, rx - h));
    }
    void fillPolygon(const std::vector<kestro::Point>& points, const kestro::Color&) override {
        std::ostringstream d;
        for (std::size_t i = 0; i < points.size(); ++i)
            d << (i ? "L" : "M") << points[i].x << "," << height_ - points[i].y << " ";
        path(d.str() + "Z");
    }
    void strokePolyline(const std::vector<kestro::Point>&, const kestro::Color&, double) override {
        // The tray symbol has no open lines.
    }
    kestro::Color accentColor() const override { return {}; }

    std::string text() const { return out_.str(); }

private:
    void path(const std::string& d) {
        out_
            << "  <path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-rule=\"evenodd\" d=\""
            << d << "\"/>\n";
    }
    double height_;
    std::ostringstream out_;
};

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

    // The symbolic icon at the 16-pixel layout, the size panels show it at most often.
    const double small = 16;
    SymbolicSvgCanvas symbolic(small);
    symbol->draw(symbolic, kestro::Rect(0, 0, small, small));
    std::ofstream symbolicFile(dir + "/kestro-tray-symbolic.svg");
    symbolicFile << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << small << "\" height=\""
                 << small << "\" viewBox=\"0 0 " << small << " " << small << "\">\n"
                 << "  <style id=\"current-color-scheme\">.ColorScheme-Text { color: "
                 << kSymbolicHex << "; }</style>\n"
                 << symbolic.text() << "</svg>\n";
    if (!symbolicFile) return 1;

    for (int size : sizes) {
        const QImage png = kestro::QtImageIconEngine::render(*symbol, QSize(size, size), kInk);
        const QString path =
            QString::fromStdString(dir + "/kestro-" + std::to_string(size) + ".png");
        if (!png.save(path, "PNG")) return 1;
    }
    return 0;
}
