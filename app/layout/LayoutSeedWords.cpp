#include "layout/LayoutSeedWords.h"

namespace murmelo {

const QSet<QString>& layoutExceptionSeed() {
    static const QSet<QString> seed = [] {
        const char* words[] = {
            "npm", "api", "url", "json", "http", "https", "html", "css", "sql", "git", "github", "sdk", "cli", "ssh",
            "ios", "macos", "android", "svg", "png", "jpg", "jpeg", "gif", "pdf", "csv", "mvp", "arr", "cac", "ltv",
            "aso", "seo", "kpi", "roi", "saas", "gpu", "cpu", "ram", "ssd", "app", "repo", "async", "await", "base64",
            "chatgpt", "claude", "openai", "gemini", "sentry", "figma", "linear", "notion", "slack", "expo", "swift",
            "xcode", "react", "vue", "node", "python", "bash", "docker", "redis", "postgres", "nginx", "whisper",
            "murmelo", "testflight", "gumroad", "paywall", "bootstrap", "recraft", "higgsfield", "veo", "maestro",
            "ollama", "karabiner", "electron", "metal", "bcs", "ipad", "ipados", "tiktok", "paypal", "netflix",
            "airbnb", "dsr", "ui", "ux", "cta", "sr", "br", "xp", "eu", "ua", "cpi", "cpm", "cpa", "regen", "regex",
            "eye", "lvl", "rn", "rg", "fp", "cr", "pt", "ct", "rs", "pp", "be", "us", "fe", "qa", "pm", "tbd", "todo",
            "wip", "poc", "ocr", "llm", "rag", "gpt", "ph", "jtbd", "som", "sam", "tam", "pnl", "fx", "eq", "iq",
            "arpu", "ls", "cd", "rm", "mv", "cp", "mkdir", "grep", "sed", "awk", "cat", "head", "tail", "find",
            "xargs", "chmod", "chown", "curl", "wget", "scp", "tar", "gzip", "unzip", "make", "cmake", "cargo",
            "rustc", "swiftc", "xcrun", "xcodebuild", "codesign", "brew", "pip", "pytest", "npx", "yarn", "sudo",
            "echo", "export", "source", "kill", "killall", "top", "touch", "diff", "patch", "defaults", "plutil",
            "tmux", "vim", "nano", "less", "man", "which", "env", "alias", "clear", "sh", "cmd", "mrr", "roas", "faq",
            "exit", "kr", "pl", "hr", "fve", "dvm", "cm", "tm", "db", "dsgn", "llc", "gdv", "ccs", "nsw", "ckd", "crd",
            "tld", "ugc", "ttl", "cfr", "rcvs", "fci", "ivdd", "gfi", "ccj", "bsd", "rmsf", "rnd", "rtl", "dgccrf",
            "otc", "csat", "do", "to", "we", "so", "no", "go", "on", "at", "or", "up", "my", "me", "it", "is", "if",
            "an", "as", "am", "ok", "ping", "zip", "install", "build", "test", "run", "clone", "push", "pull", "commit",
            "branch", "checkout", "merge", "rebase", "status", "log", "stash", "fetch", "main", "origin", "master",
            "launchctl", "pkill", "whoami", "printf", "history", "rsync", "diskutil", "rustup", "eslint", "prettier",
            "tsc", "deno", "bun", "pnpm", "dotnet", "gradle", "maven", "mvn", "kubectl", "helm", "terraform",
            "ansible", "vagrant", "systemctl", "journalctl", "htop", "lsof", "netstat", "ifconfig", "traceroute",
            "dig", "nslookup", "host", "sftp", "mount", "umount", "osascript", "screencapture", "caffeinate", "pmset",
            "ioreg", "sysctl", "nvram", "pwd", "mkfifo", "ln", "du", "zsh", "chsh", "more", "nl", "tr", "cut", "sort",
            "uniq", "wc", "tee",
        };
        QSet<QString> s;
        for (const char* w : words) s.insert(QString::fromLatin1(w));
        return s;
    }();
    return seed;
}

const QSet<QString>& urlSchemes() {
    static const QSet<QString> schemes = {QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("http:"),
                                          QStringLiteral("https:"), QStringLiteral("www"),   QStringLiteral("www.")};
    return schemes;
}

}  // namespace murmelo
