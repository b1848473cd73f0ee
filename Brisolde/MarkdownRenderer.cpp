/*
 * Converts markdown to HTML with cmark-gfm. The core extensions are registered once per process;
 * each call then builds a parser, attaches the listed extensions it finds, feeds it the UTF-8 text
 * and renders the resulting tree with those extensions.
 */
#include "Brisolde/MarkdownRenderer.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <memory>
#include <mutex>

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tasklist",
                                       "tagfilter"};

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

} // namespace

QString MarkdownRenderer::toHtml(const QString& markdown) {
    static std::once_flag registered;
    // call_once registers the extensions once, even when the renderer is called from several
    // threads.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // CMARK_OPT_UNSAFE is never set: help text must not carry HTML or scripts.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    for (const char* name : kExtensions) {
        // An extension that cannot be found is skipped, and the render goes on without it.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    // The document is declared after the parser, so it is freed first, and the parser's extension
    // list stays valid through the render.
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    char* html = cmark_render_html(document.get(), options,
                                   cmark_parser_get_syntax_extensions(parser.get()));
    const QString result = QString::fromUtf8(html);
    // The HTML buffer is copied into the QString first, then freed with cmark-gfm's default
    // allocator, the one cmark_parser_new uses.
    cmark_get_default_mem_allocator()->free(html);
    return result;
}
