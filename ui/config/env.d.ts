/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_TERVALON_CRASH_REPORT_CONFIG?: string;
  readonly VITE_TERVALON_GA4_ID?: string;
  readonly VITE_TERVALON_CLARITY_ID?: string;
  readonly VITE_TERVALON_SERVICE_ORIGIN?: string;
  readonly VITE_TERVALON_COMMUNITY_CHAT_URL?: string;
  readonly VITE_TERVALON_GOOGLE_SERVER_CLIENT_ID?: string;
  readonly VITE_TERVALON_GOOGLE_DESKTOP_CLIENT_ID?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
