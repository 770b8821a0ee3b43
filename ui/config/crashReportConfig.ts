// The crash-report setting: one JSON text, the same on the host's side and the
// interface's, naming the organisation and a DSN per project.

export interface CrashReportConfig {
  organization: string;
  projects: Readonly<Record<string, string>>;
}

export function parseCrashReportConfig(text: string): CrashReportConfig {
  const empty: CrashReportConfig = { organization: '', projects: {} };
  if (text === '') return empty;
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== 'object' || parsed === null) return empty;
    const { organization, projects } = parsed as { organization?: unknown; projects?: unknown };
    const entries =
      typeof projects === 'object' && projects !== null
        ? Object.entries(projects).filter((entry): entry is [string, string] => typeof entry[1] === 'string')
        : [];
    return {
      organization: typeof organization === 'string' ? organization : '',
      projects: Object.fromEntries(entries),
    };
  } catch {
    return empty;
  }
}
